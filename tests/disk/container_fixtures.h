#pragma once
// What the container readers' tests share: a disk to put in a container,
// the forms of a listing to compare, and the comparison itself.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

/// An MBR disk of a FAT32 and an exFAT partition, with long, Chinese and
/// deleted names, and a 1 MiB gap of zeros before the first.
std::vector<std::uint8_t> twoPartitionDisk();

/// The listings compared: both partitions, JSON, deleted entries, sorted.
const std::vector<std::vector<std::string>>& containerForms();

/// veska path, then options.
RunResult listImage(const std::string& path, std::vector<std::string> options);

/// Every form of the container at path lists as the raw disk at rawPath,
/// but for the JSON volume record's "container", which names format (null
/// where format is empty).
void expectListsAsRaw(const std::string& path, const std::string& rawPath, const std::string& format);
/// JSON Lines with each volume record's "container":"format" made null (a
/// failure when a volume record does not name it).
std::string withoutContainer(std::string json, const std::string& format);

/// A damage done to a good container, and what listing it must say: the
/// message on its drive, status 2; or, where message is null, a listing
/// that ends whole (a listing or its error).
struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* message;
};
/// Each damage done to a copy of good, listed in each form.
void expectDamageNamed(const std::vector<std::uint8_t>& good, const std::vector<Damage>& damages);

/// True when qemu-img is installed (apt-get install qemu-utils).
bool haveQemuImg();
/// twoPartitionDisk converted by qemu-img to format (a fixed vpc is read as
/// raw; the others name their container) with each set of
/// options (-o; "-c " before them: compressed clusters) lists as the raw
/// disk.
void expectQemuImgListsAsRaw(const std::string& format, const std::vector<std::string>& optionSets);
