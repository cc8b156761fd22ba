// This machine's host name.
#include "MavoPlattform/Rechnername.hpp"

#include <unistd.h>

#include <climits>

namespace mavo::plattform {

std::string rechnername() {
  char puffer[HOST_NAME_MAX + 1] = {};
  // The last byte of the zeroed buffer is withheld from the call, so even a truncated name stays
  // null-terminated.
  if (::gethostname(puffer, sizeof puffer - 1) != 0 || puffer[0] == '\0') return "localhost";
  return puffer;
}

}  // namespace mavo::plattform
