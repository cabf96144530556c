#pragma once
// The rate of the ICMS credit a Simples Nacional company grants its buyers (LC 123/2006 art. 23)
// and the month it is the rate of, as company `EMPRESA` keeps them (ALIQ_CREDITO_SN, percent;
// MES_CREDITO_SN, the first day of the month). The rate follows the company's revenue bracket, so
// the company records it each month. The company screen and the company file take it through
// here.

#include <QString>

#include <optional>
#include <stdexcept>

#include "app/data/database.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/nfe/nfe_items.h"

namespace app {

// The captions that name the two fields in every refusal.
inline constexpr char kCampoAliquotaCreditoSN[] = "Alíquota de crédito do ICMS (Simples Nacional)";
inline constexpr char kCampoMesCreditoSN[] = "Mês da alíquota de crédito";

// The years an NF-e may be issued in: its layout writes the issue date of the years 2000 to 2099
// only, so the rate of a month outside them is of no note.
inline constexpr int kPrimeiroAnoDaNota = 2000;
inline constexpr int kUltimoAnoDaNota = 2099;

// A typed rate or month that cannot be taken, with the operator's message naming the field.
class ECreditoSimplesNacional : public std::runtime_error {
 public:
  ECreditoSimplesNacional(const QString& message, bool doMes);
  bool doMes() const { return doMes_; }  // the month's field, else the rate's

 private:
  bool doMes_;
};

struct CreditoSimplesNacional {
  std::optional<double> aliquota;       // percent
  std::optional<fiscal::DateTime> mes;  // the first day of the month, at 00:00
  bool operator==(const CreditoSimplesNacional&) const = default;
};

// The credit as typed: the rate ("2,56" or "2.56") and the month ("MM/AAAA"), both empty for none.
// Throws ECreditoSimplesNacional for a rate that is not a number, lies outside 0 to 100 or has
// more than the four decimals the note's pCredSN carries, a month that is not a valid MM/AAAA or
// lies outside the years of a note (kPrimeiroAnoDaNota to kUltimoAnoDaNota), or one of the two
// without the other.
CreditoSimplesNacional leCreditoSimplesNacional(const QString& aliquota, const QString& mes);

// The sentence that refuses `credito` (a rate or a month) for a company of regime `regime`, or
// nothing: only a Simples Nacional company grants the credit (LC 123/2006 art. 23), so the normal
// regime (CRT 3) takes neither field. The company file and the screen ask it alike.
std::optional<QString> recusaCreditoForaDoSimples(fiscal::TpcnCRT regime,
                                                  const CreditoSimplesNacional& credito);

// The texts of the screen and the file: "2,56" and "12/2026"; empty for what is not there.
QString textoAliquotaCreditoSN(const CreditoSimplesNacional& credito);
QString textoMesCreditoSN(const CreditoSimplesNacional& credito);

// The credit company `idEmpresa` has recorded (nothing when it has none or there is no such
// company). Throws EDatabaseError.
CreditoSimplesNacional creditoSimplesNacionalDaEmpresa(const Database& database, int idEmpresa);

// Records `credito` on company `idEmpresa`, in the transaction open on `database` or one of its
// own. Throws EDatabaseError.
void gravaCreditoSimplesNacional(Database& database, int idEmpresa,
                                 const CreditoSimplesNacional& credito);

// The ICMS of a Simples Nacional company's own entry of a customer's return, from its sale's
// `icms` in the proportion returned: the credit the sale granted its buyer (pCredSN, vCredICMSSN)
// was the buyer's purchase's (LC 123/2006 art. 23) and does not come back, so a sale that granted
// it (CSOSN 101, 201) comes back as 900, "outros", with its ST where it had one. Any other ICMS is
// left as it is.
void semCreditoDoComprador(fiscal::TICMS& icms);

}  // namespace app
