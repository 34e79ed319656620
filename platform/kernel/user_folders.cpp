#include "platform/kernel/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> Env(const char* name) {
    const char* v = std::getenv(name);
    // Relative values are invalid by the XDG rules and ignored.
    if (v == nullptr || v[0] != '/')
        return std::nullopt;
    return fs::path(v);
}

std::mutex& BasesMutex() {
    static std::mutex mutex;
    return mutex;
}

UserFolderBases& Bases() {
    static UserFolderBases bases;
    return bases;
}

// The given base for `name`, else the variable's (absolute) value.
std::optional<fs::path> Base(const char* name, fs::path UserFolderBases::*given) {
    {
        std::lock_guard lock(BasesMutex());
        const fs::path& base = Bases().*given;
        if (!base.empty())
            return base;
    }
    return Env(name);
}

std::optional<fs::path> Home() {
    if (auto home = Env("HOME"))
        return home;
    passwd pw{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);
    return std::nullopt;
}

// Creates every missing component with mode 0700; true when `path` is a folder.
bool MakeFolders(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return true;
    fs::path partial;
    for (const auto& part : path) {
        partial /= part;
        if (fs::is_directory(partial, ec))
            continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return fs::is_directory(path, ec);
}

std::optional<fs::path> Under(std::optional<fs::path> base, const char* fallback) {
    if (!base) {
        auto home = Home();
        if (!home)
            return std::nullopt;
        base = *home / fallback;
    }
    fs::path folder = *base / "quillet";
    if (!MakeFolders(folder))
        return std::nullopt;
    return folder;
}

// A folder of our own: a real directory (not a link), owned by us, mode 0700.
bool IsPrivate(const fs::path& folder) {
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != getuid())
        return false;
    if ((st.st_mode & 077) != 0)
        return chmod(folder.c_str(), 0700) == 0;
    return true;
}

// The "XDG_DOCUMENTS_DIR" line of user-dirs.dirs, with $HOME expanded.
std::optional<fs::path> UserDirsDocuments(const fs::path& home) {
    fs::path config = Env("XDG_CONFIG_HOME").value_or(home / ".config");
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = home.string() + value.substr(5);
        if (value.empty() || value[0] != '/')
            return std::nullopt;
        return fs::path(value);
    }
    return std::nullopt;
}

} // namespace

UserFolderBases SetUserFolderBases(UserFolderBases bases) {
    std::lock_guard lock(BasesMutex());
    std::swap(Bases(), bases);
    return bases;
}

std::optional<fs::path> ConfigFolder() {
    return Under(Base("XDG_CONFIG_HOME", &UserFolderBases::config), ".config");
}

std::optional<fs::path> StateFolder() {
    return Under(Base("XDG_STATE_HOME", &UserFolderBases::state), ".local/state");
}

std::optional<fs::path> RuntimeFolder() {
    fs::path folder;
    if (auto base = Base("XDG_RUNTIME_DIR", &UserFolderBases::runtime)) {
        folder = *base / "quillet";
        if (!MakeFolders(folder))
            return std::nullopt;
    } else {
        folder = fs::path("/tmp") / ("quillet-" + std::to_string(getuid()));
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return std::nullopt;
    }
    // Named objects live here; a folder someone else can write to or replace
    // would let them squat on our names.
    if (!IsPrivate(folder))
        return std::nullopt;
    return folder;
}

std::optional<fs::path> DocumentsFolder() {
    std::error_code ec;
    if (auto docs = Env("XDG_DOCUMENTS_DIR"); docs && fs::is_directory(*docs, ec))
        return docs;
    auto home = Home();
    if (!home)
        return std::nullopt;
    if (auto docs = UserDirsDocuments(*home); docs && fs::is_directory(*docs, ec))
        return docs;
    if (fs::is_directory(*home / "Documents", ec))
        return *home / "Documents";
    return home;
}

} // namespace quillet
