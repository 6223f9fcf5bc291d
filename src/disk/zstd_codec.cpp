// zstd through libzstd. Frames decode on their own: the walk over their
// headers and block headers at the start gives each frame's place in the
// file and, where its header states it (as zstd writes it for a file), its
// decoded size, so each frame's start is a restart place (a seekable file's
// frames among them; its seek table, a skippable frame, is passed over).

#include <zstd.h>

#include <algorithm>

#include "base/little_endian.h"
#include "disk/compressed_disk.h"

namespace {

constexpr std::size_t kInputBytes = 64 * 1024;
constexpr std::uint32_t kFrameMagic = 0xFD2FB528;
constexpr std::uint32_t kSkippableMagic = 0x184D2A50;  // the low 4 bits free
// The largest value there is, so frames whose place is not known yet sort after those whose place
// is.
constexpr std::uint64_t kUnknown = UINT64_MAX;
// A window past 128 MiB (zstd --long=31) is refused, as zstd refuses it
// unless told otherwise.
constexpr int kWindowLogMax = 27;

// walk lists the frames without decoding them; restartBefore then picks one and decode runs from
// it to the last. After a frame that does not state its size, the places of later frames stay
// unknown until decode gets to them, so decoding improves what placeBefore can answer. walk must
// succeed before the other calls, as it makes both z_ and the list.
class ZstdCodec final : public StreamCodec {
public:
    explicit ZstdCodec(ByteSource& source) : source_(source), input_(kInputBytes) {}
    // ZSTD_freeDCtx takes null, so this also holds for a codec whose walk never ran.
    ~ZstdCodec() override { ZSTD_freeDCtx(z_); }
    ZstdCodec(const ZstdCodec&) = delete;
    ZstdCodec& operator=(const ZstdCodec&) = delete;

    bool walk(std::string& why) {
        z_ = ZSTD_createDCtx();
        if (z_ == nullptr || ZSTD_isError(ZSTD_DCtx_setParameter(z_, ZSTD_d_windowLogMax, kWindowLogMax))) {
            why = "zstd image: libzstd cannot start";
            return false;
        }
        const std::uint64_t end = source_.size();
        std::uint64_t at = 0;
        std::uint64_t out = 0;
        bool sized = true;
        while (at < end) {
            // The longest header there is: 4 bytes of magic, 1 of descriptor, 1 of window, 4 of
            // dictionary number and 8 of size.
            std::uint8_t h[18] = {};
            const std::size_t got = source_.readAt(at, sizeof h, h);
            const std::uint32_t magic = got >= 4 ? load32(h) : 0;
            if (got >= 8 && (magic & 0xFFFFFFF0) == kSkippableMagic) {
                // Magic and length take 8 bytes, then comes content that is not looked at.
                // Widening first keeps a length near 4 GiB from wrapping.
                at += 8 + std::uint64_t{load32(h + 4)};
                continue;
            }
            // No header is shorter than 6 bytes: magic and descriptor are followed by a window
            // byte or, in a single-segment frame, at least one byte of size.
            if (magic != kFrameMagic || got < 6) {
                if (frames_.empty()) {
                    why = "zstd image: no frame at its start";
                    return false;
                }
                break;  // what follows the last frame is not decoded, as zstd would refuse it
            }
            Frame frame{at, sized ? out : kUnknown, kUnknown, 0};
            const std::uint8_t d = h[4];
            // The descriptor packs the header's shape into bits. 0x64 gives fcsFlag 1, single and
            // checksum set and no dictionary, so the size takes 2 bytes and the header 5 + 0 + 0 +
            // 2 = 7.
            const unsigned fcsFlag = d >> 6;
            const bool single = (d >> 5 & 1) != 0;
            const bool checksum = (d >> 2 & 1) != 0;
            const unsigned dictBytes = (d & 3) == 3 ? 4 : (d & 3);
            const unsigned fcsBytes = fcsFlag == 0 ? (single ? 1 : 0) : 1u << fcsFlag;
            const unsigned headerBytes = 5 + (single ? 0 : 1) + dictBytes + fcsBytes;
            if ((d & 0x18) != 0 || got < headerBytes) {
                why = "zstd image: damaged header of frame " + std::to_string(frames_.size() + 1);
                return false;
            }
            if (fcsBytes != 0) {
                const std::uint8_t* f = h + headerBytes - fcsBytes;
                std::uint64_t size = 0;
                // The size is the header's last field and little-endian, so the loop builds it
                // from its last byte down.
                for (unsigned i = fcsBytes; i-- > 0;) {
                    size = size << 8 | f[i];
                }
                // The 2-byte form is stored less 256: a stored 44 means 300.
                frame.size = fcsBytes == 2 ? size + 256 : size;
            }
            // Its blocks, by their 3-byte headers, to where the next frame starts.
            std::uint64_t p = at + headerBytes;
            for (bool last = false; !last;) {
                std::uint8_t b[3];
                if (source_.readAt(p, 3, b) != 3) {
                    why = "zstd image: the stream is cut short";
                    return false;
                }
                // Bit 0 marks the last block, bits 1 and 2 give the type, the rest the size. Bytes
                // 25 03 00 (hex) make 805: last, type 2, size 100, so the next header is 103 bytes
                // on.
                const std::uint32_t v = b[0] | b[1] << 8 | b[2] << 16;
                last = (v & 1) != 0;
                const unsigned type = v >> 1 & 3;
                if (type == 3) {
                    why = "zstd image: damaged block in frame " + std::to_string(frames_.size() + 1);
                    return false;
                }
                // Type 1 is one byte to be repeated, so it takes a single byte in the file
                // whatever its size says.
                p += 3 + (type == 1 ? 1 : v >> 3);
            }
            // A last block cut off by the file's end is not noticed here; decode finds it when its
            // input runs out.
            frame.end = p + (checksum ? 4 : 0);
            if (frame.size == kUnknown) {
                // No later frame gets a place from this walk, even one that states its own size.
                sized = false;
            } else if (sized) {
                out += frame.size;
                // A sum smaller than what was just added has wrapped past 64 bits.
                if (out < frame.size) {
                    why = "zstd image: its frames state more than can be";
                    return false;
                }
            }
            frames_.push_back(frame);
            at = frame.end;
        }
        // One frame of unstated size makes the total 0, as a sum of the others would be too small.
        size_ = sized ? out : 0;
        return true;
    }

    std::uint64_t placeBefore(std::uint64_t offset) const override { return frames_[frameBefore(offset)].out; }

    void restartBefore(std::uint64_t offset) override { startFrame(frameBefore(offset)); }

    std::size_t decode(std::uint8_t* out, std::size_t n, std::string& why) override {
        ZSTD_outBuffer o{out, n, 0};
        while (o.pos < o.size && frame_ < frames_.size()) {
            if (in_.pos == in_.size) {
                const Frame& f = frames_[frame_];
                // Input goes no further than the frame's end, so the decoder does not run into the
                // next frame or a skippable one between them.
                const std::size_t got = source_.readAt(
                    inputAt_, static_cast<std::size_t>(std::min<std::uint64_t>(f.end - inputAt_, input_.size())),
                    input_.data());
                if (got == 0) {
                    why = "the stream is cut short";
                    break;
                }
                inputAt_ += got;
                in_ = ZSTD_inBuffer{input_.data(), got, 0};
            }
            const std::size_t before = o.pos;
            const std::size_t ret = ZSTD_decompressStream(z_, &o, &in_);
            out_ += o.pos - before;
            if (ZSTD_isError(ret)) {
                why = std::string("damaged data in frame ") + std::to_string(frame_ + 1) + " (" +
                      ZSTD_getErrorName(ret) + ")";
                break;
            }
            // 0 means that the frame is complete and its output fully handed over, so out_ is now
            // where the next frame's data starts.
            if (ret == 0) {
                const Frame& f = frames_[frame_];
                if (f.size != kUnknown && out_ - f.out != f.size) {
                    why = "frame " + std::to_string(frame_ + 1) + " decodes to other than its stated size";
                    break;
                }
                // Changes nothing when the place was already known; after a frame of unstated size
                // it fills it in, so a later restart can begin there.
                if (frame_ + 1 < frames_.size()) {
                    frames_[frame_ + 1].out = out_;
                }
                // After the last frame, frame_ equals frames_.size(), which ends the loop and
                // makes further calls return 0 until a restart.
                startFrame(frame_ + 1);
            }
        }
        return o.pos;
    }

    std::uint64_t statedSize() const override { return size_; }

    std::string describe() const override {
        return "a zstd stream of " + std::to_string(frames_.size()) + (frames_.size() == 1 ? " frame" : " frames");
    }

    std::uint64_t restartBytes() const override { return frames_.size() * sizeof(Frame); }

private:
    struct Frame {
        std::uint64_t in;    ///< where it starts in the file
        std::uint64_t out;   ///< where its data starts, once known
        std::uint64_t size;  ///< its decoded size as its header states it
        std::uint64_t end;   ///< where the next starts
    };

    std::size_t frameBefore(std::uint64_t offset) const {
        return lastPlaceBefore(frames_, offset, [](const auto& x) { return x.out; });
    }

    void startFrame(std::size_t k) {
        frame_ = k;
        if (k < frames_.size()) {
            // Gives up a frame half decoded but keeps the window limit set in walk, which a full
            // reset would lose.
            ZSTD_DCtx_reset(z_, ZSTD_reset_session_only);
            inputAt_ = frames_[k].in;
            out_ = frames_[k].out;
        }
        // Empty input makes decode read from the new inputAt_ before it calls the decoder; old
        // bytes would belong to another place.
        in_ = ZSTD_inBuffer{input_.data(), 0, 0};
    }

    // Kept by reference, so the source must outlive the codec.
    ByteSource& source_;
    ZSTD_DCtx* z_ = nullptr;
    std::vector<std::uint8_t> input_;
    ZSTD_inBuffer in_{nullptr, 0, 0};
    std::vector<Frame> frames_;
    std::size_t frame_ = 0;
    std::uint64_t inputAt_ = 0;
    std::uint64_t out_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<StreamCodec> makeZstdCodec(ByteSource& source, std::string& why) {
    auto codec = std::make_unique<ZstdCodec>(source);
    if (!codec->walk(why)) {
        return nullptr;
    }
    codec->restartBefore(0);
    return codec;
}
