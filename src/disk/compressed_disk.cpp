#include "disk/compressed_disk.h"

#include <algorithm>
#include <cstring>

#include "disk/file_disk.h"

namespace {

class FileBytes final : public ByteSource {
public:
    explicit FileBytes(std::unique_ptr<FileDisk> file) : file_(std::move(file)) {}
    std::size_t readAt(std::uint64_t offset, std::size_t n, std::uint8_t* dst) override {
        return file_->readBytes(offset, n, dst);
    }
    std::uint64_t size() const override { return file_->sizeBytes(); }

private:
    std::unique_ptr<FileDisk> file_;
};

// A stream decoded to its end to learn its size stops here: no disk this
// tool reads is larger, and a stream that claims more is a bomb.
constexpr std::uint64_t kLargestDisk = std::uint64_t{1} << 44;  // 16 TiB

}  // namespace

std::unique_ptr<ByteSource> bytesOfFile(std::unique_ptr<FileDisk> file) {
    return std::make_unique<FileBytes>(std::move(file));
}

CompressedDisk::~CompressedDisk() = default;

std::unique_ptr<CompressedDisk> CompressedDisk::open(std::unique_ptr<ByteSource> file, const char* format,
                                                     std::string& why) {
    std::unique_ptr<CompressedDisk> disk(new CompressedDisk());
    disk->source_ = std::move(file);
    if (!makeStreamCodec(format, *disk->source_, disk->codec_, why)) {
        why = std::string(format) + " image: support not built in";
        return nullptr;
    }
    if (disk->codec_ == nullptr) {
        return nullptr;
    }
    disk->size_ = disk->codec_->statedSize();
    if (disk->size_ == 0) {
        // Only the end tells the size: decode once to it, keeping the first
        // chunks (the partition table, boot sectors and FATs are there) and
        // the restart points the decoder marks on the way.
        for (std::uint64_t k = 0;; ++k) {
            Chunk data;
            if (!disk->decodeNext(data)) {
                break;
            }
            disk->size_ += data.length;
            if (disk->size_ > kLargestDisk) {
                why = std::string(format) + " image: it decodes to more than 16 TiB";
                return nullptr;
            }
            if (disk->cache_.size() < kCacheChunks && data.length == kChunkBytes) {
                disk->keep(k, std::move(data));
            } else {
                disk->spare_ = std::move(data);
            }
        }
        if (disk->broken_) {
            why = std::string(format) + " image: " + disk->damage_;
            return nullptr;
        }
    }
    if (disk->size_ < kSectorSize) {
        why = std::string(format) + " image: it holds no whole sector";
        return nullptr;
    }
    disk->keptLimit_ = (kKeptBytes + disk->size_ / 256) / kSectorSize;
    return disk;
}

bool CompressedDisk::decodeNext(Chunk& into) {
    // The memory of a chunk let go, where there is one: no allocation and no
    // zeroing for each chunk a stream passes through.
    if (into.bytes == nullptr) {
        into.bytes = spare_.bytes != nullptr ? std::move(spare_.bytes) : std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes);
    }
    std::size_t got = 0;
    std::string why;
    while (got < kChunkBytes) {
        const std::size_t n = codec_->decode(into.bytes.get() + got, kChunkBytes - got, why);
        if (n == 0) {
            break;
        }
        got += n;
    }
    if (!why.empty()) {
        broken_ = true;
        damage_ = why;
    }
    into.length = got;
    at_ += got;
    decoded_ += got;
    return got != 0 && !broken_;
}

void CompressedDisk::keep(std::uint64_t k, Chunk&& data) {
    // A chunk decoded again on the way to another is kept once.
    if (auto found = cache_.find(k); found != cache_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        spare_ = std::move(data);
        return;
    }
    if (cache_.size() >= kCacheChunks) {
        cache_.erase(order_.back().first);
        spare_ = std::move(order_.back().second);  // its memory for the next chunk decoded
        order_.pop_back();
    }
    order_.emplace_front(k, std::move(data));
    cache_[k] = order_.begin();
}

const CompressedDisk::Chunk* CompressedDisk::chunk(std::uint64_t k) {
    if (auto found = cache_.find(k); found != cache_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return &found->second->second;
    }
    const std::uint64_t start = k * kChunkBytes;
    if (start >= size_) {
        return nullptr;
    }
    // Forward from where the decoder is, unless a restart place lies
    // between it and the chunk, or the chunk is behind it.
    const bool ahead = !broken_ && at_ % kChunkBytes == 0 && at_ <= start;
    const std::uint64_t place = codec_->placeBefore(start);
    if (!ahead || place > at_) {
        codec_->restartBefore(start);
        broken_ = false;
        at_ = place;
        ++restarts_;
        // To the next chunk boundary: the part of a chunk before it is
        // dropped, as a chunk is kept whole or not at all.
        std::uint8_t skip[4096];
        std::string why;
        while (at_ % kChunkBytes != 0) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(sizeof skip, kChunkBytes - at_ % kChunkBytes));
            const std::size_t n = codec_->decode(skip, want, why);
            if (n == 0) {
                broken_ = true;
                return nullptr;
            }
            at_ += n;
            decoded_ += n;
        }
    }
    while (at_ <= start) {
        const std::uint64_t index = at_ / kChunkBytes;
        Chunk data;
        if (!decodeNext(data)) {
            if (index == k && data.length != 0) {
                keep(index, std::move(data));  // the short last chunk
                return &order_.front().second;
            }
            return nullptr;
        }
        keep(index, std::move(data));
    }
    return &order_.front().second;
}

std::uint32_t CompressedDisk::readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                                          std::uint16_t& code) {
    code = 0;
    for (std::uint32_t done = 0; done < count;) {
        const std::uint64_t sector = first + done;
        std::uint8_t* at = dst + std::size_t{done} * kSectorSize;
        if (sector >= size_ / kSectorSize) {
            code = DOS_SECTOR_NOT_FOUND;
            return done;
        }
        if (auto found = kept_.find(sector); found != kept_.end()) {
            std::memcpy(at, keptSector(found->second), kSectorSize);
            ++done;
            continue;
        }
        const std::uint64_t offset = sector * kSectorSize;
        const Chunk* data = chunk(offset / kChunkBytes);
        const std::uint64_t within = offset % kChunkBytes;
        if (data == nullptr || data->length < within + kSectorSize) {
            code = DOS_GENERAL_FAILURE;  // the stream ends or is damaged before it
            return done;
        }
        const auto run = static_cast<std::uint32_t>(
            std::min<std::uint64_t>((data->length - within) / kSectorSize, count - done));
        std::memcpy(at, data->bytes.get() + within, std::size_t{run} * kSectorSize);
        for (std::uint32_t k = 0; k < run && kept_.size() < keptLimit_; ++k) {
            const auto n = static_cast<std::uint32_t>(kept_.size());
            if (kept_.emplace(sector + k, n).second) {
                if (n % kKeptSlab == 0) {
                    keptData_.emplace_back(new std::uint8_t[std::size_t{kKeptSlab} * kSectorSize]);
                }
                std::memcpy(keptSector(n), at + std::size_t{k} * kSectorSize, kSectorSize);
            }
        }
        done += run;
    }
    return count;
}

std::uint16_t CompressedDisk::readSector(std::uint64_t sector, std::uint8_t* dst) {
    std::uint16_t code = 0;
    readSectors(sector, 1, dst, code);
    return code;
}
