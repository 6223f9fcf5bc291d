// The JSON Lines listing (-json) and the NUL-ended paths (-0): every record
// parsed by a strict JSON reader and compared field by field with what the
// built volume holds; the same entries as the text form.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disk_image_builder.h"
#include "exfat_image_builder.h"
#include "fat_image_builder.h"
#include "json_value.h"
#include "memory_disk.h"
#include "scripted_console.h"
#include "test_support.h"

namespace {

using Node = FatImageBuilder::Node;
constexpr Node kRoot = FatImageBuilder::kRoot;

// Runs the program in-process over one volume image held in memory and returns its status with
// both output streams as text. The NullConsole stands in for a user, so these tests script no keys
// and look at the result alone.
InProcessResult list(std::vector<std::string> args, const std::vector<std::uint8_t>& image) {
    NullConsole console;
    return runInProcess(std::move(args), console, image);
}

// Turns standard output into one JsonValue per line. A parse failure is reported with EXPECT,
// since ASSERT cannot be used in a function that returns a value, and an empty vector comes back.
// Callers that go on to front() or back() must therefore check the size first.
std::vector<JsonValue> records(const InProcessResult& r) {
    std::optional<std::vector<JsonValue>> lines = parseJsonLines(r.out);
    EXPECT_TRUE(lines.has_value()) << "not JSON Lines:\n" << r.out;
    return lines.value_or(std::vector<JsonValue>{});
}

// The entry records by path.
std::map<std::string, JsonValue> entries(const std::vector<JsonValue>& all) {
    // Records that share a path collapse into the last one, so the size of the map counts distinct
    // paths, not records. The volume, error and summary records are left out.
    std::map<std::string, JsonValue> byPath;
    for (const JsonValue& v : all) {
        if (v["type"].text == "entry") byPath[v["path"].text] = v;
    }
    return byPath;
}

// The name on a long-form line: what follows its "MM-DD-YY  HH:MM ".
std::optional<std::string> listedName(const std::string& line) {
    // The digit test carries its own bounds check, while the plain line[...] reads below rely on
    // the loop condition.
    const auto digit = [&](std::size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    // The stamp is 16 characters long, so i + 16 <= size keeps each index up to i + 15 inside the
    // line. The scan tries each column because the short name, size or <DIR> come before the
    // stamp. The tens digit of the hour may be blank, as in " 3:03".
    for (std::size_t i = 0; i + 16 <= line.size(); ++i) {
        if (digit(i) && digit(i + 1) && line[i + 2] == '-' && digit(i + 3) && digit(i + 4) && line[i + 5] == '-' &&
            digit(i + 6) && digit(i + 7) && line.compare(i + 8, 2, "  ") == 0 && (line[i + 10] == ' ' || digit(i + 10)) &&
            digit(i + 11) && line[i + 12] == ':' && digit(i + 13) && digit(i + 14) && line[i + 15] == ' ') {
            return line.substr(i + 16);
        }
    }
    // Headings, totals and empty lines hold no stamp and end here, which is how callers tell entry
    // lines from the rest.
    return std::nullopt;
}

// Builds the same small tree for the FAT type asked for: one directory with two files in it, and
// two more files in the root. Several tests rely on these five entries and on the file sizes,
// which add up to 1234 + 70000 + 10 + 3 = 71,247 bytes, so a change here reaches all of them.
std::vector<std::uint8_t> sampleFat(int type) {
    FatImageSpec layout;
    layout.fatType = type;
    layout.label = "CARD";
    FatImageBuilder b(layout);
    const Node docs = b.addDirectory(kRoot, "", "My documents", 0x10, makeTime(2023, 5, 6, 7, 8));
    EntryTime t = makeTime(2006, 3, 3, 3, 3);
    // FAT stores seconds in units of two, so an even value comes back unchanged; the notes record
    // is expected to end in "03:03:04".
    t.second = 4;
    b.addFile(docs, "", "notes 100%.txt", 1234, 0x21, t);
    b.addFile(docs, "", "报告 \xF0\x9F\x98\x80.doc", 70000, 0x20, t);  // Chinese and an emoji
    b.addFile(kRoot, "HIDDEN.SYS", "", 10, 0x27, makeTime(1980, 1, 1, 0, 0));
    b.addFile(kRoot, "\xD6\xD0.TXT", "", 3);  // an 8.3 name in GBK
    return b.build();
}

}  // namespace

// Runs the same checks over FAT12, FAT16 and FAT32, since the records may differ only in the
// file_system text. The volume record must come first and the summary last, with the entries
// between them.
TEST(JsonListing, EveryRecordOfEachFatType) {
    for (const int type : {12, 16, 32}) {
        SCOPED_TRACE(type);
        const InProcessResult r = list({"-json", "-s"}, sampleFat(type));
        EXPECT_EQ(r.status, 0);
        const std::vector<JsonValue> all = records(r);
        // ASSERT, not EXPECT: front() and back() below are undefined on an empty vector.
        ASSERT_GE(all.size(), 3u);
        const JsonValue& volume = all.front();
        // names keeps the fields in written order, so this pins "type" as the first field of the
        // record and not merely a field that is present.
        EXPECT_EQ(volume.names.front(), "type");
        EXPECT_EQ(volume["type"].text, "volume");
        EXPECT_EQ(volume["drive"].text, "C");
        EXPECT_EQ(volume["file_system"].text, "FAT" + std::to_string(type));
        EXPECT_EQ(volume["label"].text, "CARD");
        EXPECT_EQ(volume["serial"].text, "1A2B-3C4D");
        EXPECT_EQ(volume["bytes_per_sector"].number, 512u);
        EXPECT_GT(volume["clusters"].number, 0u);
        EXPECT_TRUE(volume["partition"].isNull());
        // Only the presence of the field is checked here; its value differs with the FAT type and
        // is not compared.
        EXPECT_TRUE(volume.find("free_bytes") != nullptr);
        const std::map<std::string, JsonValue> byPath = entries(all);
        ASSERT_EQ(byPath.size(), 5u) << r.out;  // no "." or ".."
        const JsonValue& notes = byPath.at("/My documents/notes 100%.txt");
        EXPECT_EQ(notes["name"].text, "notes 100%.txt");
        // The file was added without an 8.3 name, so this one is generated: "notes 100%" loses its
        // blank and is cut to six characters, NOTES1, before "~1" is appended.
        EXPECT_EQ(notes["short_name"].text, "NOTES1~1.TXT");
        EXPECT_FALSE(notes["dir"].boolean);
        EXPECT_EQ(notes["size"].number, 1234u);
        // The attribute byte was 21h: read-only (01h) and archive (20h). HIDDEN.SYS below has 27h,
        // which adds hidden (02h) and system (04h) and gives "RHSA".
        EXPECT_EQ(notes["attributes"].text, "RA");
        EXPECT_EQ(notes["modified"].text, "2006-03-03T03:03:04");
        EXPECT_EQ(notes["created"].text, "2006-03-03T03:03:04.00");
        EXPECT_EQ(notes["accessed"].text, "2006-03-03");
        // Data clusters of a FAT volume are numbered from 2, so a file with content must start
        // above 1.
        EXPECT_GT(notes["first_cluster"].number, 1u);
        const JsonValue& docs = byPath.at("/My documents");
        EXPECT_TRUE(docs["dir"].boolean);
        EXPECT_EQ(docs["attributes"].text, "D");
        EXPECT_EQ(byPath.at("/My documents/报告 \xF0\x9F\x98\x80.doc")["size"].number, 70000u);
        EXPECT_EQ(byPath.at("/HIDDEN.SYS")["attributes"].text, "RHSA");
        // 1 January 1980 is the earliest date FAT can store. It must come out as a real date and
        // not be taken for a missing one.
        EXPECT_EQ(byPath.at("/HIDDEN.SYS")["modified"].text, "1980-01-01T00:00:00");
        // The GBK 8.3 name in UTF-8, its bytes mapped whole: no hex needed.
        const JsonValue& gbk = byPath.at("/中.TXT");
        EXPECT_EQ(gbk["short_name"].text, "中.TXT");
        EXPECT_EQ(gbk.find("short_name_hex"), nullptr);
        const JsonValue& summary = all.back();
        EXPECT_EQ(summary["type"].text, "summary");
        EXPECT_EQ(summary["files"].number, 4u);
        EXPECT_EQ(summary["dirs"].number, 3u);  // "My documents", and its "." and ".."
        EXPECT_EQ(summary["bytes"].number, 1234u + 70000u + 10u + 3u);
    }
}

// Covers names with no exact text form. The readable field carries the replacement character
// U+FFFD (EF BF BD in UTF-8) where something could not be converted, and a second field gives the
// stored units or bytes in hex, so nothing is lost.
TEST(JsonListing, NamesThatCannotBeTextKeepTheirUnitsOrBytes) {
    FatImageBuilder b{FatImageSpec{}};
    b.addFile(kRoot, "LONE.TXT", "a\xED\xA0\x80z.txt", 1);  // a lone high surrogate, D800h
    b.addFile(kRoot, "\xD6\xD0\x81.TXT", "", 2);             // a lead byte without its trail
    b.addFile(kRoot, "CTRL.TXT", "tab\there \"quoted\" back\\slash", 3);
    const InProcessResult r = list({"-json"}, b.build());
    const std::map<std::string, JsonValue> byPath = entries(records(r));
    const JsonValue& lone = byPath.at("/a\xEF\xBF\xBDz.txt");
    // Each UTF-16 unit is four hex digits, high byte first: 0061 is "a", D800 the lone surrogate,
    // 007A "z", then 002E 0074 0078 0074 for ".txt".
    EXPECT_EQ(lone["name_utf16"].text, "0061D800007A002E007400780074");
    const JsonValue& cut = byPath.at("/中\xEF\xBF\xBD.TXT");
    // All 11 bytes of the name field as stored: D6 D0 81, five blanks (20h) that pad the base name
    // to eight, then 54 58 54 for "TXT". There is no dot, because the directory entry holds none.
    EXPECT_EQ(cut["short_name_hex"].text, "D6D0812020202020545854");
    EXPECT_TRUE(byPath.contains("/tab\there \"quoted\" back\\slash"));
    // The parser undoes the escapes, so the check above sees only the decoded name. This one looks
    // at the raw output, where the tab, the quotes and the backslash must each be written as an
    // escape.
    EXPECT_NE(r.out.find("tab\\there \\\"quoted\\\" back\\\\slash"), std::string::npos) << r.out;
}

// Writes raw date and time words into one directory entry and lists the volume again for each row,
// which reaches values that makeTime is not used for here.
TEST(JsonListing, InvalidDatesAndTimesAreNull) {
    FatImageBuilder b{FatImageSpec{}};
    const Node f = b.addFile(kRoot, "ODD.TXT", "", 1);
    std::vector<std::uint8_t> image = b.build();
    const std::uint64_t at = b.shortEntryOffset(f);
    // A date word is (year - 1980) << 9 | month << 5 | day, a time word hour << 11 | minute << 5 |
    // seconds / 2. The first row is thus 1980 + 24 = 2004, 29 February, 23:59 and 29 * 2 = 58
    // seconds. Its tenths value counts hundredths of a second, so 199 adds 1.99 and the creation
    // time ends in 59.99. A null pointer means the field must be JSON null.
    struct Case {
        std::uint16_t date;
        std::uint16_t time;
        std::uint8_t tenths;
        const char* modified;
        const char* created;
    } const cases[] = {
        {(24u << 9) | (2u << 5) | 29u, (23u << 11) | (59u << 5) | 29u, 199, "2004-02-29T23:59:58", "2004-02-29T23:59:59.99"},
        {(20u << 9) | (2u << 5) | 29u, 0, 0, "2000-02-29T00:00:00", "2000-02-29T00:00:00.00"},
        {(120u << 9) | (2u << 5) | 29u, 0, 0, nullptr, nullptr},  // 2100 is not a leap year
        {(26u << 9) | (0u << 5) | 1u, 0, 0, nullptr, nullptr},    // month 0
        {(26u << 9) | (13u << 5) | 1u, 0, 0, nullptr, nullptr},   // month 13
        {(26u << 9) | (2u << 5) | 30u, 0, 0, nullptr, nullptr},   // 30 February
        {(26u << 9) | (1u << 5) | 0u, 0, 0, nullptr, nullptr},    // day 0
        {(26u << 9) | (1u << 5) | 1u, 24u << 11, 0, nullptr, nullptr},
        {(26u << 9) | (1u << 5) | 1u, 60u << 5, 0, nullptr, nullptr},
        {(26u << 9) | (1u << 5) | 1u, 30u, 0, nullptr, nullptr},  // 60 seconds
        {(26u << 9) | (1u << 5) | 1u, 0, 200, "2006-01-01T00:00:00", nullptr},
    };
    // The image is reused from row to row. That works because each pass overwrites all six fields,
    // so nothing of an earlier row remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.date) + " " + std::to_string(c.time) + " " + std::to_string(c.tenths));
        // Offsets in a 32-byte FAT directory entry: 22 and 24 are the time and date of the last
        // write, 14 and 16 those of creation, 18 the access date and 13 the hundredths of the
        // creation time.
        put16(image, at + 22, c.time);
        put16(image, at + 24, c.date);
        put16(image, at + 14, c.time);
        put16(image, at + 16, c.date);
        put16(image, at + 18, c.date);
        image[at + 13] = c.tenths;
        const std::map<std::string, JsonValue> byPath = entries(records(list({"-json"}, image)));
        const JsonValue& e = byPath.at("/ODD.TXT");
        if (c.modified != nullptr) {
            EXPECT_EQ(e["modified"].text, c.modified);
            // FAT stores no access time, so only the date part is expected: the first ten
            // characters, such as "2004-02-29".
            EXPECT_EQ(e["accessed"].text, std::string(c.modified).substr(0, 10));
        } else {
            // The access date is not compared here: the rows that fail on their time alone still
            // hold the valid date 2006-01-01, so one expectation would not fit all null rows.
            EXPECT_TRUE(e["modified"].isNull());
        }
        // Kept apart from the modified check because the last row splits them: 200 hundredths is
        // past the limit of 199, which spoils the creation time while the modification time stays
        // valid.
        if (c.created != nullptr) {
            EXPECT_EQ(e["created"].text, c.created);
        } else {
            EXPECT_TRUE(e["created"].isNull());
        }
    }
}

TEST(JsonListing, ExfatRecords) {
    ExfatImageLayout layout;
    layout.label = "Kamera";
    // 2^11 sectors of 512 bytes make 1,048,576 bytes, the cluster_size expected below.
    layout.sectorsPerClusterShift = 11;  // 1 MB clusters: 5 GB is 5,120 of them
    layout.materializedBytes = 8 << 20;  // the file's clusters are never read
    ExfatImageBuilder b(layout);
    ExfatTime t;
    t.time = makeTime(2024, 2, 29, 23, 59);
    t.time.second = 58;
    // 150 units of 10 ms are 1.5 seconds on top of 23:59:58. The creation time therefore shows
    // 59.50 and the modification time, written in whole seconds, 59.
    t.tenMs = 150;
    // The top bit marks the offset as valid; the other seven are a signed count of quarter hours.
    // 7Ch is 124 - 128 = -4, one hour west. Below, 34 quarters are 8.5 hours east.
    t.utcOffset = 0x80 | 0x7C;  // -01:00
    // 5 GB is 5,368,709,120 bytes, more than 32 bits can hold, so a size cut to 32 bits anywhere
    // on the way would show in the record.
    b.addFile(ExfatImageBuilder::kRoot, "école.txt", 5ull << 30, 0x20, t);
    ExfatTime east;
    east.utcOffset = 0x80 | 34;  // +08:30
    b.addDirectory(ExfatImageBuilder::kRoot, "Photos", 0x10, east);
    const std::vector<std::uint8_t> image = b.build();
    const std::vector<JsonValue> all = records(list({"-json"}, image));
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all.front()["file_system"].text, "exFAT");
    EXPECT_EQ(all.front()["label"].text, "Kamera");
    EXPECT_EQ(all.front()["cluster_size"].number, 1u << 20);
    const std::map<std::string, JsonValue> byPath = entries(all);
    const JsonValue& f = byPath.at("/école.txt");
    // exFAT entries have no 8.3 name; the field is still written, as null.
    EXPECT_TRUE(f["short_name"].isNull());
    EXPECT_EQ(f["size"].number, 5ull << 30);
    EXPECT_EQ(f["modified"].text, "2024-02-29T23:59:59-01:00");
    EXPECT_EQ(f["created"].text, "2024-02-29T23:59:59.50-01:00");
    // exFAT keeps the access time and its zone (no 10 ms field), FAT a date.
    EXPECT_EQ(f["accessed"].text, "2024-02-29T23:59:58-01:00");
    EXPECT_EQ(byPath.at("/Photos")["modified"].text, "2024-01-02T03:04:00+08:30");
    EXPECT_EQ(byPath.at("/Photos")["accessed"].text, "2024-01-02T03:04:00+08:30");
}

TEST(JsonListing, PartitionsAndErrors) {
    // Two volumes on one disk. The second is expected back as an MBR logical partition, and those
    // are numbered from 5 because 1 to 4 belong to the primary entries.
    const std::vector<DiskPartition> parts = {{0x06, "", sampleFat(16), 0, false}, {0x0C, "", sampleFat(32), 0, true}};
    const std::string path = tempPath("json-mbr.img");
    writeImageFile(path, buildMbrDisk(parts));
    // D: picks the second volume. -verbose is added on purpose: its diagnostics must go to
    // standard error, or standard output would no longer parse as JSON Lines.
    const RunResult d = runVeska({"-json", "-image=" + path, "D:", "-verbose"});
    EXPECT_EQ(d.status, 0);
    std::optional<std::vector<JsonValue>> lines = parseJsonLines(d.out);
    ASSERT_TRUE(lines) << d.out;
    const JsonValue& partition = lines->front()["partition"];
    EXPECT_EQ(partition["scheme"].text, "MBR");
    EXPECT_EQ(partition["number"].number, 5u);
    // partitionOffset gives bytes and the record gives sectors, hence the division by 512.
    EXPECT_EQ(partition["first_sector"].number, partitionOffset(parts, 1) / 512);
    EXPECT_NE(d.err.find("## partition 5: MBR logical"), std::string::npos) << d.err;  // diagnostics apart

    // A volume that cannot be mounted: its error alone.
    const RunResult zeros = [] {
        const std::string p = tempPath("json-zeros.img");
        writeImageFile(p, std::vector<std::uint8_t>(1 << 20, 0));
        return runVeska({"-json", "-image=" + p});
    }();
    EXPECT_EQ(zeros.status, 2);
    // The whole of standard output is compared, so a volume or summary record next to the error
    // would fail the test.
    EXPECT_EQ(zeros.out, "{\"type\":\"error\",\"message\":\"File System unknown or damaged.\"}\n");

    // A read error in the middle: the error record, with its sector, before the summary.
    FatImageSpec layout;
    layout.fatType = 32;
    FatImageBuilder b(layout);
    const Node far = b.addDirectory(kRoot, "", "Far away");
    b.addFile(far, "", "never read.txt", 1);
    std::vector<std::uint8_t> image = b.build();
    // The cut falls exactly at the start of the directory's cluster. The root can still be read
    // and lists "Far away", while the first read inside that directory fails at sector
    // clusterOffset / 512, the number expected in the error record.
    image.resize(b.clusterOffset(b.firstCluster(far)));  // the directory's cluster past the end
    const InProcessResult cut = list({"-json", "-s"}, image);
    EXPECT_EQ(cut.status, 2);
    const std::vector<JsonValue> all = records(cut);
    ASSERT_GE(all.size(), 3u);
    // The size check above keeps this index in range. The error has to be the last record but one,
    // so the summary is still written after a failed read.
    const JsonValue& error = all[all.size() - 2];
    EXPECT_EQ(error["type"].text, "error");
    EXPECT_EQ(error["sector"].number, b.clusterOffset(b.firstCluster(far)) / 512);
    EXPECT_NE(error["message"].text.find("cannot read sector"), std::string::npos);
    EXPECT_EQ(all.back()["type"].text, "summary");
}

// Runs each command line twice, as text and as JSON, and compares the names as ordered lists, so a
// missing, extra or moved entry fails.
TEST(JsonListing, TheSameEntriesAsTheTextForm) {
    const std::vector<std::uint8_t> image = sampleFat(32);
    const std::vector<std::vector<std::string>> commands = {
        {"-s"}, {}, {"-s", "*.txt"}, {"\\my documents\\*"}, {"-cwd=\\My documents", "*.doc"}, {"-s", "**\\N*"},
        {"M*\\"}, {"nothing*"},
    };
    // args is taken by value because -json is appended to it further down; textArgs is copied
    // before that and stays a text command.
    for (std::vector<std::string> args : commands) {
        std::string trace;
        for (const std::string& a : args) trace += a + " ";
        SCOPED_TRACE(trace);
        std::vector<std::string> textArgs = args;
        // JSON is UTF-8, so the text form is switched to UTF-8 as well; otherwise the Chinese and
        // emoji names would differ in bytes though the entries agree.
        textArgs.push_back("-charset=utf8");
        const InProcessResult text = list(textArgs, image);
        args.push_back("-json");
        const InProcessResult json = list(args, image);
        // Also holds for "nothing*", where no entry matches and both forms must report that with
        // the same status.
        EXPECT_EQ(json.status, text.status);
        // The text form's names, after each line's time, in order.
        std::vector<std::string> textNames;
        std::istringstream in(text.out);
        for (std::string line; std::getline(in, line);) {
            const std::optional<std::string> name = listedName(line);
            // The text form lists "." and ".." in a subdirectory and JSON leaves them out, so they
            // are dropped before comparing.
            if (name && *name != "." && *name != "..") {
                textNames.push_back(*name);
            }
        }
        std::vector<std::string> jsonNames;
        std::optional<std::vector<JsonValue>> lines = parseJsonLines(json.out);
        ASSERT_TRUE(lines) << json.out;
        for (const JsonValue& v : *lines) {
            if (v["type"].text == "entry") jsonNames.push_back(v["name"].text);
        }
        EXPECT_EQ(jsonNames, textNames) << text.out << json.out;
        EXPECT_EQ(lines->back()["type"].text, "summary");
        // -w and -p change nothing.
        std::vector<std::string> wide = args;
        wide.push_back("-w");
        wide.push_back("-p");
        EXPECT_EQ(list(wide, image).out, json.out);
    }
}

TEST(JsonListing, OptionsAndThePathList) {
    const std::vector<std::uint8_t> image = sampleFat(16);
    struct Case {
        std::vector<std::string> args;
        // Holds the text expected on standard error, not on standard output, which must stay empty
        // in these rows.
        const char* out;
    } const refused[] = {
        {{"-json", "-dump"}, "-json cannot be used with -dump: choose one form of output\n"},
        {{"-JSON", "-0"}, "-json cannot be used with -0: choose one form of output\n"},
        {{"-0", "-dump"}, "-0 cannot be used with -dump: choose one form of output\n"},
    };
    for (const Case& c : refused) {
        const InProcessResult r = list(c.args, image);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");  // the forms for scripts keep standard output their own
        EXPECT_EQ(r.err, c.out);
    }
    // "/json" stays a path, as it always was.
    const InProcessResult slash = list({"/json"}, image);
    EXPECT_EQ(slash.out.find("\"type\""), std::string::npos) << slash.out;

    const InProcessResult paths = list({"-0", "-s"}, image);
    EXPECT_EQ(paths.status, 0);
    std::set<std::string> listed;
    // Splits the output at its NULs and steps past each one. A last path without a NUL gives npos
    // and stops the test, where at = end + 1 would otherwise wrap to 0 and loop for ever.
    for (std::size_t at = 0; at < paths.out.size();) {
        const std::size_t end = paths.out.find('\0', at);
        ASSERT_NE(end, std::string::npos) << "every path ends with a NUL";
        listed.insert(paths.out.substr(at, end - at));
        at = end + 1;
    }
    // GBK in the C locale, as the run's character set is.
    const std::set<std::string> expected = {"C:\\My documents", "C:\\HIDDEN.SYS", "C:\\\xD6\xD0.TXT",
                                            "C:\\My documents\\notes 100%.txt",
                                            "C:\\My documents\\\xB1\xA8\xB8\xE6 __.doc"};
    // Comparing sets leaves the order open. The emoji has no GBK form and takes two UTF-16 units,
    // which is why the expected path has two underscores.
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(list({"-0", "none*"}, image).out, "");
    // Nothing found is status 1 with empty output, which a script can tell from the 255 of refused
    // options.
    EXPECT_EQ(list({"-0", "none*"}, image).status, 1);
}

// The screen and the JSON read the label field by one rule: "NO NAME"
// padded with NULs is no label in both, a NUL-padded label one in both.
TEST(JsonListing, LabelAgreesWithTheScreen) {
    struct Case {
        const char* name;
        // The rows give the length 11 to the constructor because the text alone would end at its
        // first NUL and leave the field too short.
        std::string field;
        const char* screenLine;
        const char* json;  // null: no label
    } const cases[] = {
        {"NO NAME, NUL-padded", std::string("NO NAME\0\0\0\0", 11), " Volume in drive C has no label\n", nullptr},
        {"NULs", std::string(11, '\0'), " Volume in drive C has no label\n", nullptr},
        {"PICS, NUL-padded", std::string("PICS\0\0\0\0\0\0\0", 11), " Volume in drive C is        PICS\n", "PICS"},
        {"PICS, blank-padded", std::string("PICS       ", 11), " Volume in drive C is PICS       \n", "PICS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FatImageSpec layout;
        layout.fatType = 16;
        // Without a label entry in the root directory, the field in the boot sector is the only
        // source of the label.
        layout.writeLabelEntry = false;
        FatImageBuilder b(layout);
        b.addFile(kRoot, "A.TXT", "", 1);
        std::vector<std::uint8_t> image = b.build();
        // Byte 43 is where a FAT12 or FAT16 boot sector keeps its 11-byte label. FAT32 keeps it
        // elsewhere, so this offset depends on fatType being 16.
        std::copy(c.field.begin(), c.field.end(), image.begin() + 43);
        const InProcessResult screen = list({}, image);
        // The screen keeps the 11-cell width of the field: four letters and seven blanks, which
        // stand before the name when the padding is NULs and after it when it is blanks. JSON
        // drops the padding in both cases.
        EXPECT_NE(screen.out.find(c.screenLine), std::string::npos) << screen.out;
        const std::vector<JsonValue> all = records(list({"-json"}, image));
        ASSERT_FALSE(all.empty());
        if (c.json == nullptr) {
            EXPECT_TRUE(all.front()["label"].isNull());
        } else {
            EXPECT_EQ(all.front()["label"].text, c.json);
        }
    }
}

// A directory whose GBK name ends in the trail byte 5Ch (乗 is 81h 5Ch) keeps
// the separator after it in the full paths of -0 and -b, on FAT and exFAT.
TEST(PathList, SeparatorAfterATrailByte5C) {
    FatImageBuilder fat{FatImageSpec{}};
    // The byte 5Ch is also the backslash. Code that looked only at the last byte of the
    // directory's path would believe a separator was already there and leave it out.
    fat.addFile(fat.addDirectory(kRoot, "\x81\x5C"), "A.TXT", "", 1);
    ExfatImageBuilder exfat{ExfatImageLayout{}};
    exfat.addFile(exfat.addDirectory(ExfatImageBuilder::kRoot, "乗"), "A.TXT", 1);
    for (const std::vector<std::uint8_t>& image : {fat.build(), exfat.build()}) {
        const InProcessResult paths = list({"-0", "-s", "A.TXT"}, image);
        // The NUL is added as a character because one inside the literal would end the std::string
        // early.
        EXPECT_EQ(paths.out, std::string("C:\\\x81\x5C\\A.TXT") + '\0');
        const InProcessResult bare = list({"-b", "-s", "A.TXT"}, image);
        EXPECT_EQ(bare.out, "C:\\\x81\x5C\\A.TXT\n");
    }
}

// -json reads what is typed in the run's character set (GBK in the C
// locale) and selects exactly the screen's entries, in the screen's order,
// while it writes UTF-8: a pattern typed in GBK matches, and a folder whose
// GBK name holds a 5Ch trail byte counts as it does on the screen.
TEST(JsonListing, TypedTextAndSelectionAsOnTheScreen) {
    FatImageSpec layout;
    layout.fatType = 16;
    FatImageBuilder b(layout);
    const Node odd = b.addDirectory(kRoot, "", "乗A");  // 81h 5Ch 41h in GBK
    b.addFile(odd, "", "in.txt", 1);
    const Node plain = b.addDirectory(kRoot, "", "报告");
    b.addFile(plain, "", "年度 \xF0\x9F\x98\x80.doc", 2);  // an emoji: no GBK form
    b.addFile(kRoot, "", "top.txt", 3);
    const std::vector<std::uint8_t> image = b.build();
    for (const std::string& pattern : {std::string("*\\*"), std::string("\xB1\xA8*\\*"), std::string("**")}) {
        SCOPED_TRACE(pattern);
        // The screen's selection as full paths (GBK), made UTF-8.
        const InProcessResult bare = list({"-b", "-s", pattern}, image);
        std::set<std::string> screen;
        std::istringstream lines(bare.out);
        for (std::string line; std::getline(lines, line);) {
            std::string utf8;
            // The conversion to UTF-8 must come before the backslashes are replaced. In GBK the
            // second byte of 乗 is 5Ch and would be turned into a slash; in UTF-8 each byte of such
            // a character is 80h or above, so any backslash left is a separator.
            utf8Encoder().appendShortName(line.substr(2), utf8);  // "C:" off
            for (char& c : utf8) if (c == '\\') c = '/';
            screen.insert(utf8);
        }
        const InProcessResult json = list({"-json", "-s", pattern}, image);
        EXPECT_EQ(json.status, bare.status);
        std::set<std::string> selected;
        for (const auto& [path, record] : entries(records(json))) selected.insert(path);
        // The emoji's name is exact in JSON, two '_' on the GBK screen.
        std::set<std::string> expected;
        for (std::string p : screen) {
            const std::size_t at = p.find("__.doc");
            // Puts the emoji's four bytes in place of the two underscores and leaves ".doc" as it
            // is.
            if (at != std::string::npos) p.replace(at, 2, "\xF0\x9F\x98\x80");
            expected.insert(p);
        }
        EXPECT_EQ(selected, expected) << bare.out << json.out;
        // Two empty sets are equal too, so this makes sure that the pattern selected something.
        EXPECT_FALSE(selected.empty());
    }
    // A GBK pattern is text in this run, not a mistake.
    const InProcessResult gbk = list({"-json", "-s", "\xB1\xA8*"}, image);
    EXPECT_EQ(gbk.status, 0) << gbk.err;
    EXPECT_NE(gbk.out.find("\"path\":\"/报告\""), std::string::npos) << gbk.out;
}
