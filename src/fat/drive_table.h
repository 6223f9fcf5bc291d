#pragma once
// The platform's drives: which disk (an image file, a block device or bytes in
// memory) stands behind each drive letter, its current directory, and the
// current drive. This is all the program knows of the machine's disks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A disk that serves whole 512-byte sectors, read-only.
class DiskBacking {
public:
    virtual ~DiskBacking() = default;
    /// Reads sector (counted in 512-byte units from the disk's start) into
    /// dst. Returns 0, or the DOS code of the failure: 1Bh past the end of
    /// the disk, 1Fh for an I/O error.
    virtual std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) = 0;
};

/// An image file or block device, opened read-only. Reads ahead in blocks
/// of 64 KB and keeps the last sixteen, so that a listing costs one system
/// call per 128 sectors instead of one per sector; the disk is never written,
/// so what was read stays valid.
class FileDisk : public DiskBacking {
public:
    explicit FileDisk(int fd);
    ~FileDisk() override;
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override;

private:
    static constexpr std::uint64_t kBlockSectors = 128;
    static constexpr int kBlocks = 16;
    struct Block {
        std::uint64_t number = UINT64_MAX;
        std::size_t bytes = 0;  ///< what the read delivered (less at the end of the disk)
        std::vector<std::uint8_t> data;
    };
    std::uint16_t readSingle(std::uint64_t sector, std::uint8_t* dst);
    int fd_;
    Block blocks_[kBlocks];
    int next_ = 0;
    int last_ = 0;
};

/// Bytes in memory, for tests and the fuzzer. Counts its transfers and can be
/// told to fail at given sectors.
class MemoryDisk : public DiskBacking {
public:
    explicit MemoryDisk(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override;

    std::vector<std::uint8_t>& bytes() { return bytes_; }
    unsigned transfers = 0;
    std::vector<std::uint64_t> failingSectors;  ///< reads of these fail with 1Fh
    bool failAll = false;

private:
    std::vector<std::uint8_t> bytes_;
};

/// Opens path read-only as the disk of drive letter ('A' to 'Z'). On failure
/// returns false and sets reason to the system's text.
bool attachImage(char letter, const char* path, std::string& reason);
/// Puts a disk behind a drive letter (tests and the fuzzer).
void attachDisk(char letter, std::shared_ptr<DiskBacking> disk);
/// The disk of drive number (1 = A:), or null when the drive has none.
DiskBacking* driveDisk(unsigned driveNumber);
/// Sets the current directory text of drive letter (rooted; '/' becomes '\').
void setDriveDirectory(char letter, const char* path);
/// The current directory of drive number without its leading '\' (empty for
/// the root), as DOS reports it.
std::string driveDirectory(unsigned driveNumber);
/// The current drive letter: the drive of the first image, else 'C'.
char currentDrive();
/// Forgets every drive (tests and the fuzzer start over).
void resetDriveTable();
