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

// The description of one column or parameter and of a statement's columns or parameters
// (XSQLVAR and XSQLDA, version 1).
struct SqlVar {
  short sqltype;
  short sqlscale;
  short sqlsubtype;
  short sqllen;
  char* sqldata;
  short* sqlind;
  short sqlnameLength;
  char sqlname[32];
  short relnameLength;
  char relname[32];
  short ownnameLength;
  char ownname[32];
  short aliasnameLength;
  char aliasname[32];
};
static_assert(sizeof(SqlVar) == 160, "XSQLVAR");
struct SqlDa {
  short version;
  char sqldaid[8];
  int sqldabc;
  short sqln;
  short sqld;
  SqlVar sqlvar[1];
};
constexpr short kSqldaVersion1 = 1;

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
