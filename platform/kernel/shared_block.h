#pragma once

// Named blocks of shared memory (POSIX shared memory), e.g. the settings
// store's 8-byte block "SHD_<name>".
//
// The first holder creates the block zero-filled; later holders, in any
// process, map the same bytes. When the last holder closes it the block is
// removed, so the next creator starts from zeros again. Names are private to
// the user and to the runtime folder in use.

#include "platform/kernel/named_object_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quillet {

class SharedBlock;
using SharedBlockHandle = std::unique_ptr<SharedBlock>;

class SharedBlock {
    struct Passkey {};

public:
    // Creates or opens the block `name` of `size` bytes (at least 1). Sets the
    // last error to 0, or 183 when the block existed already (existed() then
    // tells so too). An existing smaller block is grown. Null on failure.
    static SharedBlockHandle Create(std::u16string_view name, std::size_t size);
    static SharedBlockHandle Create(std::string_view utf8Name, std::size_t size);

    SharedBlock(Passkey, std::string shmName, std::filesystem::path presenceFile,
                detail::FileDescriptor presence, void* base, std::size_t size, bool existed);
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // The mapped bytes. Other processes change them at any time: read and
    // write them under a lock the holders agree on (the settings store's mutex).
    [[nodiscard]] std::span<std::uint8_t> Bytes() const {
        return {static_cast<std::uint8_t*>(base_), size_};
    }
    [[nodiscard]] bool Existed() const { return existed_; }

private:
    std::string shmName_;
    std::filesystem::path presenceFile_;
    detail::FileDescriptor presence_;
    void* base_;
    std::size_t size_;
    bool existed_;
};

} // namespace quillet
