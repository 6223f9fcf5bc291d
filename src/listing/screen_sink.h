#pragma once
// The DOS screen form of a listing: volume header, "Directory of" blocks of
// long lines or wide cells, total lines, free space, the hex dump, the
// user-break note; colours and the pause on a terminal.

#include "listing/listing_options.h"
#include "listing/listing_sink.h"
#include "listing/screen.h"

class ScreenSink final : public ListingSink {
public:
    ScreenSink(Screen& screen, const ListingOptions& options) : screen_(screen), options_(options) {}

    void begin(const ListingStart& start) override;
    void beginDirectory(std::string_view path, std::string_view utf8Path) override;
    void entry(const EntryRecord& e) override;
    void endDirectory(const ListingTotals& listed) override;
    void rawEntries(std::uint32_t firstSlot, std::span<const std::uint8_t> bytes) override;
    void nothingListed(std::string_view directoryPath, std::string_view typedPath) override;
    void closing(const ListingTotals& listed, const FreeSpace& space) override;
    void userBreak() override;
    void diagnostic(std::string_view text) override;
    /// "Error: " and the message: the classic text, or plain words where
    /// the output is not the classic one.
    void error(const PendingError& errors, char drive) override;

private:
    Screen& screen_;
    const ListingOptions& options_;
    char drive_[2] = {'C', 0};
    bool severalDirectories_ = false;
};
