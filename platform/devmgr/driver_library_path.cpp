#include "platform/devmgr/driver_library_path.h"

#include "platform/kernel/module_folder.h"
#include "platform/kernel/text.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::devmgr {
namespace {

namespace fs = std::filesystem;

struct Folders {
    std::mutex mutex;
    std::vector<fs::path> added;
};

Folders& Added() {
    static Folders* folders = new Folders;
    return *folders;
}

// Its address tells which library this is.
void InThisLibrary() {}

std::optional<fs::path> ProgramFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return exe.parent_path();
}

bool EndsWithDllIgnoringCase(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return tail == ".dll";
}

} // namespace

std::optional<std::string> DriverLibraryFileName(std::u16string_view dllValue) {
    std::string name = ToUtf8(dllValue);
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
        return std::nullopt;
    if (EndsWithDllIgnoringCase(name)) {
        name = name.substr(0, name.size() - 4);
        if (name.empty())
            return std::nullopt;
        if (name.rfind("lib", 0) != 0)
            name = "lib" + name;
        name += ".so";
    }
    return name;
}

std::vector<fs::path> DriverSearchFolders() {
    std::vector<fs::path> folders;
    {
        Folders& added = Added();
        std::lock_guard lock(added.mutex);
        folders = added.added;
    }
    // Ignored where the environment is not the caller's to trust (a program
    // started with more privileges than its user has).
    if (const char* dir = ::secure_getenv("QUILLET_DRIVER_DIR"); dir != nullptr && *dir != '\0')
        folders.emplace_back(dir);
    if (auto program = ProgramFolder()) {
        folders.push_back(*program);
        folders.push_back(program->parent_path() / "lib");
    }
    // The private library folder that holds this library holds the driver
    // too, installed (lib/quillet) and in the build tree alike.
    if (auto own = ModuleFolderOf(reinterpret_cast<const void*>(&InThisLibrary)))
        folders.push_back(*own);
    return folders;
}

void AddDriverSearchFolder(const fs::path& folder) {
    Folders& added = Added();
    std::lock_guard lock(added.mutex);
    added.added.push_back(folder);
}

std::optional<fs::path> ResolveDriverLibrary(std::u16string_view dllValue) {
    const auto name = DriverLibraryFileName(dllValue);
    if (!name)
        return std::nullopt;
    for (const auto& folder : DriverSearchFolders()) {
        const fs::path candidate = folder / *name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
    }
    return std::nullopt;
}

} // namespace quillet::devmgr
