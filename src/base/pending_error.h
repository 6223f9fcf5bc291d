#pragma once
// The one pending error of a run: failures the user must see are recorded
// here, passed up as false or an empty result, and printed once by the entry
// point as "Error: %s". A new report replaces the previous one (the last
// report wins).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class PendingError {
public:
    /// Formats the message printf-style (cut at 1,023 bytes) and makes it pending.
    void report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Makes the text pending unchanged (no formatting, '%' stays as it is).
    void reportText(std::string_view text);
    /// Records a failed disk-service call: " " + format + ", code=%02x \"text\"".
    void reportDos(std::uint16_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    /// Records a sector that could not be read: the classic message, and the
    /// sector and code apart for a message in plain words.
    void reportReadFailure(std::uint64_t sector, std::uint16_t code);
    /// The sector and code of the pending error when it is a read failure.
    struct ReadFailure {
        std::uint64_t sector = 0;
        std::uint16_t code = 0;
    };
    const std::optional<ReadFailure>& readFailure() const { return readFailure_; }
    bool pending() const { return message_.has_value(); }
    /// The pending message (empty when none is pending).
    const std::string& message() const;
    /// Discards the pending error; does nothing when none is pending.
    void clear() {
        message_.reset();
        readFailure_.reset();
    }

private:
    std::optional<std::string> message_;
    std::optional<ReadFailure> readFailure_;
};

/// The fixed text of a DOS error code; never null.
const char* dosErrorText(std::uint16_t code);

// Codes the disk layer fails with.
constexpr std::uint16_t DOS_INVALID_DRIVE = 0x0F;
constexpr std::uint16_t DOS_SECTOR_NOT_FOUND = 0x1B;
constexpr std::uint16_t DOS_GENERAL_FAILURE = 0x1F;
constexpr std::uint16_t DOS_UNSUPPORTED = 0x7100;
