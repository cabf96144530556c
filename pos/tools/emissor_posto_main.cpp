// emissor-posto: the fuel station's routines from the command line (see
// pos/tools/posto_driver.h).

#include "pos/tools/driver_comum.h"
#include "pos/tools/posto_driver.h"

int main(int argc, char* argv[]) {
  return pos::driver::Principal(argc, argv, pos::ExecutaPosto);
}
