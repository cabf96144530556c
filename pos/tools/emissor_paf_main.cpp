// emissor-paf: the PAF-ECF object and the point of sale's records from the command line (see
// pos/tools/paf_driver.h).

#include "pos/tools/driver_comum.h"
#include "pos/tools/paf_driver.h"

int main(int argc, char* argv[]) {
  return pos::driver::Principal(argc, argv, pos::ExecutaPAF);
}
