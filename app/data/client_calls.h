#pragma once
// The client library's calls that a program takes on their way to the library (the driver makes
// them; a definition of the same name, exported by the program, passes each on): the types of
// their arguments as the client's headers declare them (the headers are not packaged), and the
// library's own definition of a call.

#include <dlfcn.h>

#include <cstdint>

using FbStatus = std::intptr_t;  // ISC_STATUS
using FbHandle = unsigned int;   // FB_API_HANDLE

namespace app::client {

inline bool failed(const FbStatus* status) {
  return status[0] == 1 && status[1] != 0;
}

// The answer of a call whose library definition could not be found (isc_sys_request).
inline FbStatus outOfReach(FbStatus* status) {
  constexpr FbStatus kSysRequest = 335544343;
  status[0] = 1;
  status[1] = kSysRequest;
  status[2] = 0;
  return status[1];
}

// The library's own definition of `name`, the one after the program's.
template <class Function>
Function library(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace app::client
