#include "core/ReadAll.h"
#include "core/SystemError.h"

#include <cerrno>
#include <vector>

Result<std::string> ReadAll(std::FILE* file, std::size_t maxBytes) {
    std::vector<char> buffer(std::size_t{64} * 1024);
    std::string text;
    std::size_t got = 0;
    while (text.size() <= maxBytes && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        text.append(buffer.data(), got);
    if (std::ferror(file))
        return Failure{SystemErrorText(errno)};
    return text;
}
