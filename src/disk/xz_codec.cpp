// xz through liblzma. The file's own index (read from its end) gives every
// block's place in the file and in the decoded data and its sizes; each
// block decodes on its own, so a block's start is a restart place, and a
// block that decodes to more or less than the index says is damage.

#include <lzma.h>

#include <algorithm>
#include <cstdlib>

#include "disk/compressed_disk.h"

namespace {

constexpr std::size_t kInputBytes = 64 * 1024;
// No listing needs a decoder larger than xz's own largest preset (64 MiB).
constexpr std::uint64_t kDecoderLimit = 128 << 20;

// Rounded up, so a need just over a limit does not read as the limit itself: 128 MiB and one byte
// gives 129 MiB.
std::string mebibytes(std::uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

// One lzma_stream does two jobs in turn: readIndex runs it over the index, then startBlock sets it
// up afresh for each block. iter_ stands at the block being decoded or due next, and inBlock_
// tells whether z_ is set up for it. readIndex must succeed before the other calls, which need
// index_ or figures taken from it; restartBefore then picks a place and decode runs on from there.
class XzCodec final : public StreamCodec {
public:
    explicit XzCodec(ByteSource& source) : source_(source), input_(kInputBytes) {}
    ~XzCodec() override {
        lzma_end(&z_);
        if (index_ != nullptr) {
            lzma_index_end(index_, nullptr);
        }
    }
    XzCodec(const XzCodec&) = delete;
    XzCodec& operator=(const XzCodec&) = delete;

    bool readIndex(std::string& why) {
        // This decoder joins the indexes of all streams in the file into one, so blocks are
        // numbered and placed across the whole file.
        if (lzma_file_info_decoder(&z_, &index_, kDecoderLimit, source_.size()) != LZMA_OK) {
            why = "xz image: liblzma cannot start";
            return false;
        }
        std::uint64_t at = 0;
        for (;;) {
            if (z_.avail_in == 0) {
                // When nothing more can be read, got is 0; lzma_code then makes no progress and
                // soon returns LZMA_BUF_ERROR, which ends the loop as a failure.
                const std::size_t got = source_.readAt(at, input_.size(), input_.data());
                at += got;
                z_.next_in = input_.data();
                z_.avail_in = got;
            }
            const lzma_ret ret = lzma_code(&z_, LZMA_RUN);
            if (ret == LZMA_STREAM_END) {
                break;
            }
            if (ret == LZMA_SEEK_NEEDED) {
                // The decoder jumps about the file to reach the index. Input still in the buffer
                // belongs to the old place; dropping it also makes the next turn read at the new
                // one.
                at = z_.seek_pos;
                z_.avail_in = 0;
                continue;
            }
            if (ret != LZMA_OK) {
                why = ret == LZMA_FORMAT_ERROR || ret == LZMA_DATA_ERROR ? "xz image: its index cannot be read"
                                                                        : "xz image: liblzma fails on its index";
                return false;
            }
        }
        blocks_ = lzma_index_block_count(index_);
        size_ = lzma_index_uncompressed_size(index_);
        return true;
    }

    std::uint64_t placeBefore(std::uint64_t offset) const override {
        // An iterator of its own, so that asking does not move iter_ under a decode in progress.
        // With blocks of 24 MiB, offset 30 MiB gives 24 MiB.
        lzma_index_iter iter;
        lzma_index_iter_init(&iter, index_);
        if (lzma_index_iter_locate(&iter, offset)) {
            return size_;  // past the end: nothing to decode there
        }
        return iter.block.uncompressed_file_offset;
    }

    // Decoding goes on from the start of the block, not from offset itself, so the first bytes out
    // are those at placeBefore(offset). Clearing inBlock_ gives up a block that was half decoded.
    void restartBefore(std::uint64_t offset) override {
        lzma_index_iter_init(&iter_, index_);
        inBlock_ = false;
        ended_ = lzma_index_iter_locate(&iter_, offset);
        out_ = ended_ ? size_ : iter_.block.uncompressed_file_offset;
    }

    // Returns the bytes made, fewer than n at the end of the data or on an error. Only an error
    // sets why, and the bytes decoded before it still count.
    std::size_t decode(std::uint8_t* out, std::size_t n, std::string& why) override {
        std::size_t done = 0;
        while (done < n && !ended_) {
            if (!inBlock_ && !startBlock(why)) {
                break;
            }
            if (z_.avail_in == 0) {
                // Input stops at the block's end, so the decoder is not fed the next block's
                // bytes; if it wants more than the block has, got is 0.
                const std::uint64_t left = blockEnd_ - inputAt_;
                const std::size_t got =
                    source_.readAt(inputAt_, static_cast<std::size_t>(std::min<std::uint64_t>(left, input_.size())),
                                   input_.data());
                if (got == 0) {
                    why = "the stream is cut short";
                    break;
                }
                inputAt_ += got;
                z_.next_in = input_.data();
                z_.avail_in = got;
            }
            z_.next_out = out + done;
            z_.avail_out = n - done;
            const lzma_ret ret = lzma_code(&z_, LZMA_RUN);
            const std::size_t made = (n - done) - z_.avail_out;
            done += made;
            out_ += made;
            if (ret == LZMA_STREAM_END) {
                inBlock_ = false;
                // Blocks with no data are passed over. The call returns true when no block is
                // left; otherwise the loop fills the rest of out from the next one.
                ended_ = lzma_index_iter_next(&iter_, LZMA_INDEX_ITER_NONEMPTY_BLOCK);
                continue;
            }
            if (ret != LZMA_OK) {
                why = ret == LZMA_MEMLIMIT_ERROR || ret == LZMA_MEM_ERROR ? "its decoder needs too much memory"
                                                                          : "damaged data in block " +
                                                                                std::to_string(iter_.block.number_in_file);
                break;
            }
        }
        return done;
    }

    std::uint64_t statedSize() const override { return size_; }

    std::string describe() const override {
        return "an xz stream of " + std::to_string(blocks_) + (blocks_ == 1 ? " block" : " blocks");
    }

    std::uint64_t restartBytes() const override { return lzma_index_memused(index_); }

private:
    // Sets the decoder up for the block iter_ is at.
    bool startBlock(std::string& why) {
        std::uint8_t header[LZMA_BLOCK_HEADER_SIZE_MAX];
        const std::uint64_t at = iter_.block.compressed_file_offset;
        if (source_.readAt(at, 1, header) != 1) {
            why = "the stream is cut short";
            return false;
        }
        lzma_filter filters[LZMA_FILTERS_MAX + 1];
        // The array has one slot more than the most filters a block can have, for the
        // LZMA_VLI_UNKNOWN that ends the list and stops the loop that frees the options.
        for (lzma_filter& f : filters) {
            f = lzma_filter{LZMA_VLI_UNKNOWN, nullptr};
        }
        // The decoder keeps the block's options to check its sizes at its end.
        block_ = lzma_block{};
        lzma_block& block = block_;
        block.version = 1;
        // The check's type is stated by the stream, not by the block, and liblzma needs it to work
        // out the block's sizes.
        block.check = iter_.stream.flags->check;
        block.filters = filters;
        block.header_size = lzma_block_header_size_decode(header[0]);
        // The first byte b gives the header's size as (b + 1) × 4: 2 means 12 bytes, and 255 the
        // 1024 that header can hold. A 0 there marks an index, not a block.
        if (header[0] == 0 || source_.readAt(at, block.header_size, header) != block.header_size ||
            lzma_block_header_decode(&block, nullptr, header) != LZMA_OK) {
            why = "damaged header of block " + std::to_string(iter_.block.number_in_file);
            return false;
        }
        const std::uint64_t need = lzma_raw_decoder_memusage(filters);
        // A block's header may leave its sizes out. The first call derives the compressed size
        // from the index and fails if the header states another; the decoded size is compared
        // here.
        bool ok = lzma_block_compressed_size(&block, iter_.block.unpadded_size) == LZMA_OK &&
                  (block.uncompressed_size == LZMA_VLI_UNKNOWN ||
                   block.uncompressed_size == iter_.block.uncompressed_size);
        // Set from the index even when the header is silent, so the decoder itself fails on a
        // block that yields more or less.
        block.uncompressed_size = iter_.block.uncompressed_size;
        if (ok && need > kDecoderLimit) {
            why = "its decoder needs " + mebibytes(need);
            ok = false;
        } else if (ok) {
            ok = lzma_block_decoder(&z_, &block) == LZMA_OK;
            if (!ok) {
                why = "block " + std::to_string(iter_.block.number_in_file) + " cannot be decoded";
            }
        } else {
            why = "block " + std::to_string(iter_.block.number_in_file) + " disagrees with the index";
        }
        // The filters' options were needed only to start the decoder.
        for (std::size_t i = 0; filters[i].id != LZMA_VLI_UNKNOWN; ++i) {
            // liblzma allocated these with malloc, as it was given no allocator. The loop runs
            // whether or not the decoder started, so a refused block frees them too.
            std::free(filters[i].options);
        }
        // filters lives on this method's stack and block_ outlives it, so the pointer must not
        // stay behind.
        block.filters = nullptr;
        if (!ok) {
            return false;
        }
        // The decoder starts from the parsed header and expects the bytes right after it.
        // total_size below counts the header, padding and check as well, so it is added to the
        // block's own start.
        inputAt_ = at + block.header_size;
        blockEnd_ = iter_.block.compressed_file_offset + iter_.block.total_size;
        // Drops input left over from a block that a restart gave up midway.
        z_.avail_in = 0;
        inBlock_ = true;
        return true;
    }

    ByteSource& source_;
    lzma_stream z_ = LZMA_STREAM_INIT;
    lzma_index* index_ = nullptr;
    lzma_index_iter iter_{};
    lzma_block block_{};
    std::vector<std::uint8_t> input_;
    std::uint64_t inputAt_ = 0;
    std::uint64_t blockEnd_ = 0;
    std::uint64_t out_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t blocks_ = 0;
    bool inBlock_ = false;
    // True until restartBefore has found a block, so decode gives nothing before that.
    bool ended_ = true;
};

}  // namespace

std::unique_ptr<StreamCodec> makeXzCodec(ByteSource& source, std::string& why) {
    auto codec = std::make_unique<XzCodec>(source);
    if (!codec->readIndex(why)) {
        return nullptr;
    }
    // Must follow readIndex, which makes index_. In a file with no data it finds no block, and
    // decode returns 0 at once.
    codec->restartBefore(0);
    return codec;
}
