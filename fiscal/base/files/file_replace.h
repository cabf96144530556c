#pragma once
// Replacing a file whose content is made in pieces, too big to hold whole.

#include <filesystem>
#include <functional>
#include <string_view>

namespace fiscal {

// As replaceFileContent (file_util.h), durably, with the content given in pieces: `produz` is
// called once with a function that appends a piece. What `produz` throws leaves the old file
// untouched and is thrown on.
void replaceFileContentWith(
    const std::filesystem::path& path,
    const std::function<void(const std::function<void(std::string_view)>&)>& produz);

}  // namespace fiscal
