#pragma once
// Containers built around a raw disk image, as their own tools write them,
// for the tests and the fuzzer's seeds: a dynamic VHD, a VDI.

#include <cstdint>
#include <vector>

struct VhdLayout {
    std::uint32_t blockBytes = 2u << 20;  ///< a power of two from 512 bytes on
    /// Blocks all of whose bytes are zero are left out of the table, as
    /// tools leave blocks never written.
    bool sparse = true;
    /// The bitmap leaves out every sector of zeros in a block written, as
    /// the bitmap of a block written in part does.
    bool sectorBitmaps = false;
};

/// disk as a dynamic VHD: the footer's copy, the dynamic header, the block
/// table, the blocks (each a bitmap and its sectors), the footer.
std::vector<std::uint8_t> dynamicVhd(const std::vector<std::uint8_t>& disk, const VhdLayout& layout = {});
/// Where in such a VHD its header says the block table begins, and how many
/// entries it has.
std::uint64_t vhdTableOffset(const std::vector<std::uint8_t>& vhd);

struct VdiLayout {
    std::uint32_t blockBytes = 1u << 20;
    bool fixed = false;
    /// Blocks of zeros: left out (dynamic), or marked as zeros.
    bool markZeroBlocks = false;
    std::uint32_t extraBytes = 0;  ///< before each block's data
};

/// disk as a VDI: the header, the block map, the blocks.
std::vector<std::uint8_t> vdiImage(const std::vector<std::uint8_t>& disk, const VdiLayout& layout = {});

struct Qcow2Layout {
    std::uint32_t clusterBits = 16;
    std::uint32_t version = 3;
    /// Clusters of zeros: left out, or (version 3) marked as zeros.
    bool markZeroClusters = false;
};

/// Where a qcow2Image put its tables, for tests that damage them.
struct Qcow2Places {
    std::uint64_t l1 = 0;        ///< the L1 table
    std::uint64_t firstL2 = 0;   ///< the first L2 table
};

/// disk as a qcow2 image (uncompressed; no refcounts, which a reader does
/// not need): the header, the L1 table, the L2 tables, the clusters.
std::vector<std::uint8_t> qcow2Image(const std::vector<std::uint8_t>& disk, const Qcow2Layout& layout = {},
                                     Qcow2Places* places = nullptr);
