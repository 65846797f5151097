// qorv is made of the shared libraries under it: the text formats
// (qorv::text) and the files library (qorv::files). Its own code, in
// qorv::cli, names what they declare without their namespaces.
#pragma once

namespace qorv::text {}
namespace qorv::files {}

namespace qorv::cli {
using namespace qorv::text;
using namespace qorv::files;
}  // namespace qorv::cli
