// gzip (one member or many, BGZF among them) through zlib. The format keeps
// no index, so the decoder marks restart points as it goes: at a deflate
// block boundary, the bit it stopped at and the 32 KiB window before it,
// and at each member's start (nothing to keep there).

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "disk/compressed_disk.h"

namespace {

constexpr std::size_t kWindowBytes = 32 * 1024;
constexpr std::size_t kInputBytes = 64 * 1024;
// Points at least this far apart, doubled whenever their windows would hold
// more than kWindowBudget plus 1/256 of what was decoded.
constexpr std::uint64_t kFirstSpan = 1 << 20;
constexpr std::uint64_t kWindowBudget = 16 << 20;

class GzipCodec final : public StreamCodec {
public:
    explicit GzipCodec(ByteSource& source) : source_(source), input_(kInputBytes) {}
    ~GzipCodec() override {
        if (live_) {
            inflateEnd(&z_);
        }
    }
    GzipCodec(const GzipCodec&) = delete;
    GzipCodec& operator=(const GzipCodec&) = delete;

    bool start(std::string& why) {
        if (inflateInit2(&z_, 31) != Z_OK) {
            why = "gzip image: zlib cannot start";
            return false;
        }
        live_ = true;
        points_.push_back(Point{0, 0, 0, {}});
        return true;
    }

    std::uint64_t placeBefore(std::uint64_t offset) const override { return point(offset).out; }

    void restartBefore(std::uint64_t offset) override {
        const Point& p = point(offset);
        out_ = p.out;
        ended_ = false;
        if (p.window.empty()) {
            inflateReset2(&z_, 31);
            setInput(p.in);
            raw_ = false;
            return;
        }
        inflateReset2(&z_, -15);
        raw_ = true;
        if (p.bits != 0) {
            setInput(p.in - 1);
            if (z_.avail_in == 0) {
                return;  // the file changed under us: decode says so
            }
            const int byte = *z_.next_in;
            ++z_.next_in;
            --z_.avail_in;
            inflatePrime(&z_, p.bits, byte >> (8 - p.bits));
        } else {
            setInput(p.in);
        }
        inflateSetDictionary(&z_, p.window.data(), static_cast<uInt>(p.window.size()));
    }

    std::size_t decode(std::uint8_t* out, std::size_t n, std::string& why) override {
        if (ended_) {
            return 0;
        }
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        const uInt asked = z_.avail_out;
        while (z_.avail_out > 0) {
            if (z_.avail_in == 0 && !refill()) {
                why = "the stream is cut short";
                break;
            }
            const uInt before = z_.avail_out;
            const int ret = inflate(&z_, Z_BLOCK);
            out_ += before - z_.avail_out;
            if (ret == Z_STREAM_END) {
                if (!nextMember()) {
                    ended_ = true;
                    break;
                }
                continue;
            }
            if (ret == Z_BUF_ERROR && z_.avail_in == 0) {
                continue;
            }
            if (ret != Z_OK) {
                why = std::string("damaged data (") + (z_.msg != nullptr ? z_.msg : "zlib error") + ")";
                break;
            }
            if ((z_.data_type & 128) != 0 && (z_.data_type & 64) == 0 && out_ > points_.back().out &&
                out_ - points_.back().out >= span_) {
                mark();
            }
        }
        return asked - z_.avail_out;
    }

    std::uint64_t statedSize() const override { return 0; }

    std::string describe() const override {
        return "a gzip stream of " + std::to_string(members_) + (members_ == 1 ? " member" : " members");
    }

    std::uint64_t restartBytes() const override {
        std::uint64_t bytes = 0;
        for (const Point& p : points_) {
            bytes += sizeof p + p.window.size();
        }
        return bytes;
    }

private:
    struct Point {
        std::uint64_t out;  ///< where it is in the decoded data
        std::uint64_t in;   ///< the first whole byte of the file after it
        int bits;           ///< bits of the byte before in still to decode
        std::vector<std::uint8_t> window;  ///< empty at a member's start
    };

    const Point& point(std::uint64_t offset) const {
        auto after = std::upper_bound(points_.begin(), points_.end(), offset,
                                      [](std::uint64_t o, const Point& p) { return o < p.out; });
        return *std::prev(after);  // the first point is at 0
    }

    std::uint64_t consumed() const {
        return inputAt_ + static_cast<std::uint64_t>(z_.next_in - input_.data());
    }

    void setInput(std::uint64_t at) {
        inputAt_ = at;
        const std::size_t got = source_.readAt(at, input_.size(), input_.data());
        z_.next_in = input_.data();
        z_.avail_in = static_cast<uInt>(got);
    }

    bool refill() {
        setInput(consumed());
        return z_.avail_in != 0;
    }

    // After a member's end: another member, or the end of the data (what
    // follows the last member that is not a member is ignored, as gzip does).
    bool nextMember() {
        std::uint64_t at = consumed();
        if (raw_) {
            at += 8;  // the member's CRC and size, checked on the first pass
        }
        std::uint8_t magic[3] = {};
        if (source_.readAt(at, 3, magic) != 3 || magic[0] != 0x1F || magic[1] != 0x8B || magic[2] != 8) {
            return false;
        }
        inflateReset2(&z_, 31);
        raw_ = false;
        setInput(at);
        if (out_ > points_.back().out) {
            points_.push_back(Point{out_, at, 0, {}});
            ++members_;
        }
        return true;
    }

    void mark() {
        std::vector<std::uint8_t> window(kWindowBytes);
        uInt length = 0;
        inflateGetDictionary(&z_, window.data(), &length);
        window.resize(length);
        if (window.empty()) {
            return;
        }
        points_.push_back(Point{out_, consumed(), z_.data_type & 7, std::move(window)});
        windowBytes_ += length;
        if (windowBytes_ > kWindowBudget + out_ / 256) {
            thin();
        }
    }

    // Every other point with a window goes, and points are marked twice as
    // far apart from now on.
    void thin() {
        std::vector<Point> kept;
        bool drop = false;
        windowBytes_ = 0;
        for (Point& p : points_) {
            if (!p.window.empty()) {
                drop = !drop;
                if (drop) {
                    continue;
                }
                windowBytes_ += p.window.size();
            }
            kept.push_back(std::move(p));
        }
        points_ = std::move(kept);
        span_ *= 2;
    }

    ByteSource& source_;
    z_stream z_{};
    bool live_ = false;
    bool raw_ = false;
    bool ended_ = false;
    std::vector<std::uint8_t> input_;
    std::uint64_t inputAt_ = 0;
    std::uint64_t out_ = 0;
    std::vector<Point> points_;
    std::uint64_t span_ = kFirstSpan;
    std::uint64_t windowBytes_ = 0;
    unsigned members_ = 1;
};

}  // namespace

std::unique_ptr<StreamCodec> makeGzipCodec(ByteSource& source, std::string& why) {
    auto codec = std::make_unique<GzipCodec>(source);
    if (!codec->start(why)) {
        return nullptr;
    }
    codec->restartBefore(0);
    return codec;
}
