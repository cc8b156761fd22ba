// This machine's host name.
#pragma once

#include <string>

namespace mavo::plattform {

// The host name as the system reports it (gethostname); "localhost" when it reports none.
std::string rechnername();

}  // namespace mavo::plattform
