#pragma once
// An image inside one compressed file (gzip, xz, zstd, bzip2), read as the
// disk it holds without unpacking it: no temporary file, never the whole
// image in memory. Each format's decoder keeps places it can start again
// from (its own index where the format has one, else points it marks while
// decoding forward), so a read behind the decoder goes back to the nearest
// place before it, never to the start; what was decoded lately is kept in
// chunks for the reads that come back to it.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "disk/disk_backing.h"

class FileDisk;

/// Bytes of the compressed file, by offset.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// Copies up to n bytes from offset on into dst; returns how many (fewer
    /// at the end of the file or on a read error).
    virtual std::size_t readAt(std::uint64_t offset, std::size_t n, std::uint8_t* dst) = 0;
    virtual std::uint64_t size() const = 0;
};

/// One format's decoder, positioned at the places it can restart from.
class StreamCodec {
public:
    virtual ~StreamCodec() = default;
    /// The offset in the decoded data of the last place at or before offset
    /// the decoder can start from.
    virtual std::uint64_t placeBefore(std::uint64_t offset) const = 0;
    /// Starts decoding again at that place.
    virtual void restartBefore(std::uint64_t offset) = 0;
    /// Decodes the next bytes into out, at most n; returns how many, 0 at
    /// the end of the data or on damage (then why is set).
    virtual std::size_t decode(std::uint8_t* out, std::size_t n, std::string& why) = 0;
    /// The decoded size when the format states it (its index, its frame
    /// headers); 0 when only decoding to the end tells.
    virtual std::uint64_t statedSize() const = 0;
    /// What the stream is, for -verbose ("an xz stream of 3 blocks").
    virtual std::string describe() const = 0;
    /// The memory its restart places hold, in bytes.
    virtual std::uint64_t restartBytes() const = 0;
};

/// The decoders this build has: each makes its codec over source, or null
/// with why set when the stream cannot be read; false when the format was
/// left out of the build.
/// The bytes of an image file.
std::unique_ptr<ByteSource> bytesOfFile(std::unique_ptr<FileDisk> file);

/// The index of the last of places (sorted by where they start in the
/// decoded data, those not known yet after all known) that starts at or
/// before offset, or 0; startOf gives a place's start, or UINT64_MAX when
/// it is not known yet.
template <typename Place, typename StartOf>
std::size_t lastPlaceBefore(const std::vector<Place>& places, std::uint64_t offset, StartOf startOf) {
    std::size_t found = 0;
    for (std::size_t lo = 0, hi = places.size(); lo < hi;) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::uint64_t start = startOf(places[mid]);
        if (start != UINT64_MAX && start <= offset) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return found;
}

bool makeStreamCodec(const char* format, ByteSource& source, std::unique_ptr<StreamCodec>& codec,
                     std::string& why);

class CompressedDisk final : public DiskBacking {
public:
    /// The disk in the compressed file (format as containerFormat names
    /// it), or null with why set: the format not built in, the stream
    /// damaged ("gzip image: ..."), or no whole sector in it.
    static std::unique_ptr<CompressedDisk> open(std::unique_ptr<ByteSource> file, const char* format,
                                                std::string& why);
    ~CompressedDisk() override;

    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override;
    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override;
    bool readsForward() const override { return true; }
    /// The decoded size in bytes.
    std::uint64_t sizeBytes() const { return size_; }
    std::string describe() const { return codec_->describe(); }
    /// What the run cost: bytes decoded in all, and the restarts.
    std::uint64_t bytesDecoded() const { return decoded_; }
    std::uint64_t restarts() const { return restarts_; }
    /// The memory held: decoded chunks, sectors kept, restart places.
    std::uint64_t heldBytes() const {
        return cacheBytes() + std::uint64_t{kept_.size()} * kSectorSize + codec_->restartBytes();
    }

    /// Decoded bytes are kept in chunks of this size, at most kCacheChunks.
    static constexpr std::uint32_t kChunkBytes = 64 * 1024;
    static constexpr std::size_t kCacheChunks = 256;  // 16 MiB
    /// Sectors once asked for are kept, up to this many bytes and 1/256 of
    /// the disk: a listing asks again for its FAT and, when it walks a tree,
    /// for the directories it read ahead.
    static constexpr std::uint64_t kKeptBytes = 32 << 20;

private:
    CompressedDisk() = default;
    /// Decoded bytes of one chunk: its memory (kChunkBytes) is not zeroed
    /// first, as the decoder writes every byte of it that is read.
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t length = 0;  ///< bytes decoded into it
    };
    /// The chunk at index k, decoded when not kept; null when the data ends
    /// or is damaged before it.
    const Chunk* chunk(std::uint64_t k);
    /// Decodes the next whole chunk from where the decoder is (a chunk
    /// boundary); false at the end of the data or on damage.
    bool decodeNext(Chunk& into);
    void keep(std::uint64_t k, Chunk&& data);
    std::uint64_t cacheBytes() const { return std::uint64_t{order_.size()} * kChunkBytes; }

    std::unique_ptr<ByteSource> source_;
    std::unique_ptr<StreamCodec> codec_;
    std::uint64_t size_ = 0;
    std::uint64_t at_ = 0;  ///< the decoder's place in the decoded data
    bool broken_ = false;   ///< the decoder met damage; restarting clears it
    std::string damage_;    ///< what it met
    std::uint64_t decoded_ = 0;
    std::uint64_t restarts_ = 0;
    // Kept chunks, most recently used first.
    std::list<std::pair<std::uint64_t, Chunk>> order_;
    Chunk spare_;  ///< a chunk's memory let go, for the next one decoded
    std::unordered_map<std::uint64_t, std::list<std::pair<std::uint64_t, Chunk>>::iterator> cache_;
    // Sectors asked for, by number: their place in keptData_, slabs of
    // kKeptSlab sectors (a few allocations, not one a sector).
    static constexpr std::uint32_t kKeptSlab = 2048;
    std::unordered_map<std::uint64_t, std::uint32_t> kept_;
    std::vector<std::unique_ptr<std::uint8_t[]>> keptData_;
    std::uint8_t* keptSector(std::uint32_t n) const {
        return keptData_[n / kKeptSlab].get() + std::size_t{n % kKeptSlab} * kSectorSize;
    }
    std::uint64_t keptLimit_ = 0;
};
