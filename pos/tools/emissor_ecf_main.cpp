// emissor-ecf: the fiscal-printer operations, the fiscal coupon of an order and the PAF-ECF checks
// from the command line (see pos/tools/ecf_driver.h).

#include "pos/tools/driver_comum.h"
#include "pos/tools/ecf_driver.h"

int main(int argc, char* argv[]) {
  return pos::driver::Principal(argc, argv, pos::ExecutaECF);
}
