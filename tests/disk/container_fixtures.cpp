/*
 * Builds one two-partition disk, lists it and the containers made from it through runVeska in a
 * fixed set of forms, and compares the results. The raw image's listing is the expected text, so a
 * container passes by matching it, not by matching a stored listing. JSON output first goes
 * through withoutContainer, since the container's name is the one difference allowed. Damage
 * checks run the same forms but look at the exit status and the message. The order within a form
 * matters: the damage check reads its first and last options to decide where the message belongs.
 */
#include "container_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "disk_image_builder.h"
#include "exfat_image_builder.h"
#include "fat_image_builder.h"

std::vector<std::uint8_t> twoPartitionDisk() {
    FatImageSpec layout;
    layout.fatType = 32;
    layout.fat32Layout = true;  // FAT32 of few clusters, as mkfs.fat -F 32 makes a small one
    layout.clusterCount = 5000;
    layout.label = "INSIDE";
    FatImageBuilder fat(layout);
    const FatImageBuilder::Node docs = fat.addDirectory(FatImageBuilder::kRoot, "", "My documents");
    // Odd n goes into the subdirectory, even n into the root. Sizes run from 700 to 29671 bytes,
    // and the remainders keep each date valid: n = 29 gives month 6, day 2, 05:29.
    for (unsigned n = 0; n < 30; ++n) {
        fat.addFile(n % 2 ? docs : FatImageBuilder::kRoot, "", "Report number " + std::to_string(n) + ".txt",
                    700 + n * 999, 0x20, makeTime(2021, 1 + n % 12, 1 + n % 28, n % 24, n % 60));
    }
    const FatImageBuilder::Node gone = fat.addFile(docs, "", "\xE6\x8A\xA5\xE5\x91\x8A gone.doc", 5000);
    std::vector<std::uint8_t> fatVolume = fat.build();
    // Works on the built bytes, so it has to come after build() and before the volume is placed in
    // the disk below.
    fat.deleteEntry(fatVolume, gone);
    ExfatImageBuilder exfat{ExfatImageLayout{}};
    const ExfatImageBuilder::Node photos = exfat.addDirectory(ExfatImageBuilder::kRoot, "Photos");
    for (unsigned n = 0; n < 20; ++n) {
        exfat.addFile(photos, "IMG_" + std::to_string(1000 + n) + ".JPG", 100000 + n);
    }
    // 0x0C is the MBR type of FAT32 with LBA, 0x07 the one exFAT shares with NTFS.
    return buildMbrDisk({DiskPartition{0x0C, "", fatVolume}, DiskPartition{0x07, "", exfat.build()}});
}

const std::vector<std::vector<std::string>>& containerForms() {
    // No form may be empty: callers read form[0] and form.back() without checking.
    static const std::vector<std::vector<std::string>> forms = {
        {"-s"}, {"D:\\", "-s"}, {"-s", "-json"}, {"-s", "-deleted", "-b"}, {"D:\\*", "-s", "-o:-s"}};
    return forms;
}

RunResult listImage(const std::string& path, std::vector<std::string> options) {
    options.insert(options.begin(), path);
    return runVeska(options);
}

std::string withoutContainer(std::string json, const std::string& format) {
    // The closing brace is part of the match, so "container" must be the last field of its record.
    // For VHD, ,"container":"VHD"} becomes ,"container":null}.
    const std::string named = ",\"container\":\"" + format + "\"}";
    std::size_t volumes = 0;
    for (std::size_t at = json.find("{\"type\":\"volume\""); at != std::string::npos;
         at = json.find("{\"type\":\"volume\"", at + 1)) {
        ++volumes;
        const std::size_t end = json.find('\n', at);
        // Searches backwards from the end of the line; a match before at belongs to an earlier
        // record and counts as missing.
        const std::size_t field = json.rfind(named, end);
        EXPECT_TRUE(field != std::string::npos && field > at) << json.substr(at, end - at);
        if (field != std::string::npos && field > at) {
            // Changes the text only after at, so the loop can go on from at + 1 although the
            // length differs.
            json.replace(field, named.size(), ",\"container\":null}");
        }
    }
    // Without a volume record the loop checks nothing, so that counts as a failure too.
    EXPECT_GT(volumes, 0u);
    return json;
}

void expectListsAsRaw(const std::string& path, const std::string& rawPath, const std::string& format) {
    for (const std::vector<std::string>& form : containerForms()) {
        const RunResult expected = listImage(rawPath, form);
        const RunResult got = listImage(path, form);
        EXPECT_EQ(got.status, expected.status) << form[0];
        const bool json = std::find(form.begin(), form.end(), "-json") != form.end();
        // With an empty format the JSON is compared untouched, so its container field must already
        // equal the raw disk's.
        EXPECT_EQ(json && !format.empty() ? withoutContainer(got.out, format) : got.out, expected.out) << form[0];
    }
}

void expectDamageNamed(const std::vector<std::uint8_t>& good, const std::vector<Damage>& damages) {
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<std::uint8_t> bytes = good;
        d.damage(bytes);
        // Tests run side by side: a file of this process's own.
        const std::string path = tempPath("damaged-" + std::to_string(::getpid()) + ".bin");
        writeImageFile(path, bytes);
        for (const std::vector<std::string>& form : containerForms()) {
            const RunResult r = listImage(path, form);
            // With no message to look for, an exit status from 0 to 2 is enough.
            if (d.message == nullptr) {
                EXPECT_GE(r.status, 0);
                EXPECT_LE(r.status, 2);
                continue;
            }
            EXPECT_EQ(r.status, 2);
            // The container's own drive says it; JSON and bare forms on standard error.
            if (form[0] == "-s") {
                // Of the forms starting with -s, the bare "-s" is searched in r.out, those ending
                // in -json or -b in r.err.
                const std::string& text = form.back() == "-json" || form.back() == "-b" ? r.err : r.out;
                EXPECT_NE(text.find(d.message), std::string::npos) << text;
            }
        }
    }
}

bool haveQemuImg() { return runCommand({"/bin/sh", "-c", "command -v qemu-img"}).status == 0; }

void expectQemuImgListsAsRaw(const std::string& format, const std::vector<std::string>& optionSets) {
    // A fixed VHD is raw bytes with a footer after them: read as raw.
    const auto container = [&format](const std::string& options) -> std::string {
        if (format == "vpc" && options.find("subformat=fixed") != std::string::npos) return "";
        return format == "vpc" ? "VHD" : format == "vdi" ? "VDI" : format == "vmdk" ? "VMDK" : format == "vhdx" ? "VHDX" : format;
    };
    const std::string rawPath = tempPath("qemu-raw-" + format + ".img");
    writeImageFile(rawPath, twoPartitionDisk());
    for (const std::string& options : optionSets) {
        SCOPED_TRACE(format + " " + options);
        const std::string path = tempPath("qemu." + format);
        std::remove(path.c_str());
        // "-c" before the -o options asks for compressed clusters.
        const bool compressed = options.rfind("-c ", 0) == 0;
        std::vector<std::string> argv = {"/usr/bin/env", "qemu-img", "convert", "-f", "raw", "-O", format};
        if (compressed) argv.push_back("-c");
        // "-c subformat=x" is passed as -c -o subformat=x: substr(3) drops the marker and its
        // space.
        argv.insert(argv.end(), {"-o", compressed ? options.substr(3) : options, rawPath, path});
        const RunResult made = runCommand(argv);
        ASSERT_EQ(made.status, 0) << made.err;
        expectListsAsRaw(path, rawPath, container(options));
    }
}
