#include "platform/kernel/module_folder.h"

#include <dlfcn.h>
#include <system_error>

namespace quillet {

std::optional<std::filesystem::path> ModuleFolderOf(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0)
        return std::nullopt;
    std::error_code error;
    std::filesystem::path file;
    if (info.dli_fname == nullptr || *info.dli_fname == '\0') {
        // The program itself goes without a name in the loader's list.
        file = std::filesystem::read_symlink("/proc/self/exe", error);
    } else {
        file = std::filesystem::absolute(info.dli_fname, error);
    }
    if (error || file.empty())
        return std::nullopt;
    return file.lexically_normal().parent_path();
}

} // namespace quillet
