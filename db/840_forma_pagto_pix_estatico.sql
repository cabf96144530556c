-- A PIX payment method says whether the buyer pays by a static QR code (the shop's printed or
-- shown code, the note's payment kind 20) or by a dynamic one made for the sale (17). Every method
-- stored before stays dynamic, the kind its notes carried.

ALTER TABLE FORMA_PAGTO ADD PIX_ESTATICO CHAR(1);
