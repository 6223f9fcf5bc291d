// bzip2 through libbz2. Its blocks (up to 900 kB before compression) are
// independent but start at any bit, and the format keeps no index: the
// file is searched once for the 48-bit marks that begin a block or end a
// stream, and each block is decoded on its own, handed to libbz2 as a
// stream of that one block (a header, the block's bits moved to a byte
// boundary, an end mark whose check is the block's own). Every block's
// start is then a restart place.

#include <bzlib.h>

#include <algorithm>
#include <cstring>

#include "disk/compressed_disk.h"

namespace {

constexpr std::uint64_t kBlockMark = 0x314159265359;
constexpr std::uint64_t kEndMark = 0x177245385090;
constexpr std::uint64_t kMarkMask = (std::uint64_t{1} << 48) - 1;
// The largest a block's compressed bits can be (900 kB that did not
// compress, and its tables); a gap between marks past it is damage.
constexpr std::uint64_t kMostBlockBytes = 1200 * 1024;
constexpr std::uint64_t kUnknown = UINT64_MAX;

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(std::uint64_t value, unsigned bits) {
        while (bits-- > 0) {
            if (used_ == 0) {
                out_.push_back(0);
            }
            if ((value >> bits & 1) != 0) {
                out_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
            }
            used_ = (used_ + 1) % 8;
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    unsigned used_ = 0;
};

class Bzip2Codec final : public StreamCodec {
public:
    explicit Bzip2Codec(ByteSource& source) : source_(source) {}
    ~Bzip2Codec() override { stop(); }
    Bzip2Codec(const Bzip2Codec&) = delete;
    Bzip2Codec& operator=(const Bzip2Codec&) = delete;

    // Finds every mark in the file.
    bool search(std::string& why) {
        std::vector<std::uint8_t> piece(1 << 20);
        std::uint64_t window = 0;
        std::uint64_t bit = 0;
        std::vector<std::uint64_t> ends;
        for (std::uint64_t at = 0; at < source_.size();) {
            const std::size_t got = source_.readAt(at, piece.size(), piece.data());
            if (got == 0) {
                break;
            }
            for (std::size_t i = 0; i < got; ++i) {
                const std::uint8_t byte = piece[i];
                for (int b = 7; b >= 0; --b) {
                    window = window << 1 | (byte >> b & 1);
                    ++bit;
                    const std::uint64_t mark = window & kMarkMask;
                    if (bit >= 48 && (mark == kBlockMark || mark == kEndMark)) {
                        marks_.push_back(Mark{bit - 48, mark == kEndMark});
                    }
                }
            }
            at += got;
        }
        for (std::size_t i = 0; i < marks_.size(); ++i) {
            if (!marks_[i].end) {
                blocks_.push_back(Block{i, kUnknown});
            }
        }
        if (blocks_.empty()) {
            why = "bzip2 image: no block in it";
            return false;
        }
        blocks_[0].out = 0;
        return true;
    }

    std::uint64_t placeBefore(std::uint64_t offset) const override { return blocks_[blockBefore(offset)].out; }

    void restartBefore(std::uint64_t offset) override { begin(blockBefore(offset)); }

    std::size_t decode(std::uint8_t* out, std::size_t n, std::string& why) override {
        std::size_t done = 0;
        while (done < n && block_ < blocks_.size()) {
            if (!live_ && !startBlock(why)) {
                break;
            }
            z_.next_out = reinterpret_cast<char*>(out + done);
            z_.avail_out = static_cast<unsigned>(std::min<std::size_t>(n - done, 1u << 30));
            const unsigned before = z_.avail_out;
            const int ret = BZ2_bzDecompress(&z_);
            const std::size_t made = before - z_.avail_out;
            done += made;
            out_ += made;
            if (ret == BZ_STREAM_END) {
                stop();
                if (block_ + 1 < blocks_.size() && blocks_[block_ + 1].out == kUnknown) {
                    blocks_[block_ + 1].out = out_;
                }
                ++block_;
                continue;
            }
            if (ret != BZ_OK || (made == 0 && z_.avail_in == 0)) {
                // The mark after this block may be one inside its data: the
                // block is taken to run to the next mark, once.
                const Block& b = blocks_[block_];
                if (out_ == b.out && !merged_ && b.mark + 2 < marks_.size()) {
                    stop();
                    merged_ = true;
                    continue;
                }
                why = "damaged data in block " + std::to_string(block_ + 1);
                break;
            }
        }
        return done;
    }

    std::uint64_t statedSize() const override { return 0; }

    std::string describe() const override {
        return "a bzip2 stream of " + std::to_string(blocks_.size()) + (blocks_.size() == 1 ? " block" : " blocks");
    }

    std::uint64_t restartBytes() const override {
        return marks_.size() * sizeof(Mark) + blocks_.size() * sizeof(Block);
    }

private:
    struct Mark {
        std::uint64_t bit;  ///< where it starts in the file
        bool end;           ///< a stream's end, not a block's start
    };
    struct Block {
        std::size_t mark;   ///< its mark
        std::uint64_t out;  ///< where its data starts, once known
    };

    std::size_t blockBefore(std::uint64_t offset) const {
        return lastPlaceBefore(blocks_, offset, [](const auto& x) { return x.out; });
    }

    void begin(std::size_t k) {
        stop();
        block_ = k;
        out_ = blocks_[k].out;
        merged_ = false;
    }

    void stop() {
        if (live_) {
            BZ2_bzDecompressEnd(&z_);
            live_ = false;
        }
    }

    // Builds the one-block stream of block_ and starts libbz2 on it.
    bool startBlock(std::string& why) {
        const Block& b = blocks_[block_];
        const std::size_t next = b.mark + (merged_ ? 2 : 1);
        const std::uint64_t first = marks_[b.mark].bit;
        const std::uint64_t last = next < marks_.size() ? marks_[next].bit : source_.size() * 8;
        if (last - first > kMostBlockBytes * 8 || last - first < 48 + 32) {
            why = "damaged block " + std::to_string(block_ + 1);
            return false;
        }
        const std::uint64_t bits = last - first;
        std::vector<std::uint8_t> in(static_cast<std::size_t>(bits / 8 + 2));
        const std::size_t got = source_.readAt(first / 8, in.size(), in.data());
        if (got < (first % 8 + bits + 7) / 8) {
            why = "the stream is cut short";
            return false;
        }
        const unsigned shift = first % 8;
        synthetic_.assign({'B', 'Z', 'h', '9'});
        synthetic_.reserve(static_cast<std::size_t>(bits / 8 + 16));
        for (std::uint64_t j = 0; j < bits / 8; ++j) {
            synthetic_.push_back(static_cast<std::uint8_t>(in[j] << shift | (shift == 0 ? 0 : in[j + 1] >> (8 - shift))));
        }
        // The block's last bits, the end mark, and the stream's check, which
        // for one block is the block's own (the 32 bits after its mark).
        const std::uint64_t whole = bits / 8;
        std::uint64_t tail = 0;
        const unsigned tailBits = bits % 8;
        for (unsigned t = 0; t < tailBits; ++t) {
            const std::uint64_t at = shift + whole * 8 + t;
            tail = tail << 1 | (in[at / 8] >> (7 - at % 8) & 1);
        }
        std::uint32_t check = 0;
        for (unsigned k = 0; k < 4; ++k) {
            check = check << 8 | synthetic_[4 + 6 + k];
        }
        // After the whole bytes: the writer starts on a new byte.
        std::vector<std::uint8_t> end;
        BitWriter w(end);
        w.put(tail, tailBits);
        w.put(kEndMark, 48);
        w.put(check, 32);
        synthetic_.insert(synthetic_.end(), end.begin(), end.end());
        z_ = bz_stream{};
        if (BZ2_bzDecompressInit(&z_, 0, 0) != BZ_OK) {
            why = "libbz2 cannot start";
            return false;
        }
        live_ = true;
        z_.next_in = reinterpret_cast<char*>(synthetic_.data());
        z_.avail_in = static_cast<unsigned>(synthetic_.size());
        return true;
    }

    ByteSource& source_;
    bz_stream z_{};
    bool live_ = false;
    bool merged_ = false;
    std::vector<Mark> marks_;
    std::vector<Block> blocks_;
    std::vector<std::uint8_t> synthetic_;
    std::size_t block_ = 0;
    std::uint64_t out_ = 0;
};

}  // namespace

std::unique_ptr<StreamCodec> makeBzip2Codec(ByteSource& source, std::string& why) {
    auto codec = std::make_unique<Bzip2Codec>(source);
    if (!codec->search(why)) {
        return nullptr;
    }
    codec->restartBefore(0);
    return codec;
}
