#include "gui/common/src/errormessage.h"

#include <boost/format.hpp>
#include <cstring>

namespace base {

ErrorMessage::ErrorMessage(const std::string& file, int line, const std::string& message)
    : std::runtime_error((boost::format("%s(%i): %s\n") % file % line % message).str())
{
}

std::string shortFileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace base
