#pragma once

// The capture files of -w with -C, -G and -W, named as the classic capture
// tools name them:
//   -C N        FILE, FILE1, FILE2, ...: a new file once the current one has
//               grown past N million bytes;
//   -C N -W M   a ring of M files FILE0 ... FILE<M-1> (as many digits as M-1
//               has), the oldest overwritten;
//   -G S        a new file every S seconds, FILE taken as a strftime(3)
//               pattern of the time the file starts;
//   -G S -W M   the same, ending the capture after M files;
//   -G S -C N   both: FILE's pattern, then 1, 2, ... within one period.
// The periods of -G run on the packets' own time stamps, so a file read with
// -r splits where its traffic did (a live capture's stamps are the clock).

#include "capfile/capture_file_writer.h"
#include "cli/time_stamp_text.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillet::cli {

struct FileSetRules {
    std::string pattern;                // -w
    std::uint64_t maxBytes = 0;         // -C in bytes, 0: none
    std::uint32_t seconds = 0;          // -G, 0: none
    std::uint32_t fileCount = 0;        // -W, 0: none
    std::uint32_t snapshot = 0;         // for each file's header
    LinkKind link = LinkKind::Ethernet; // for each file's header
    bool flushEachPacket = false;       // -U
};

class CaptureFileSet {
public:
    explicit CaptureFileSet(FileSetRules rules) : rules_(std::move(rules)) {}

    // Opens the first file, named for `start`; false with errno set.
    bool Open(PacketTime start);
    // Appends one record, opening the next file first where the rules say.
    // False with errno set when a file cannot be opened or written.
    bool Append(const CaptureRecordHeader& header, std::span<const std::uint8_t> captured,
                PacketTime time);
    // -G with -W: the last file is full, the capture ends.
    [[nodiscard]] bool Finished() const { return finished_; }
    bool Flush();
    bool Close();
    // The name of the file being written.
    [[nodiscard]] const std::string& CurrentName() const { return name_; }

private:
    [[nodiscard]] std::string NameFor(PacketTime start, std::uint32_t index) const;
    bool OpenNext(PacketTime start);

    FileSetRules rules_;
    std::unique_ptr<CaptureFile> file_;
    std::string name_;
    std::uint64_t bytes_ = 0;       // written to the current file
    std::uint32_t sizeIndex_ = 0;   // files opened for size in this period (or ring)
    std::uint32_t periodFiles_ = 0; // periods begun, for -G -W
    std::uint64_t periodStart_ = 0; // seconds
    PacketTime periodTime_;         // the time the current period's names use
    bool finished_ = false;
};

} // namespace quillet::cli
