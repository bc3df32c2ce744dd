// The title file, fed arbitrary bytes: the entry index must point at entry lines in order and
// end with the line count; removing, inserting and resolving entries stays within the lines,
// and writing and reading back keeps the lines and the entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reports/TitleFile.h"

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkIndex(const kv::TitleFile& t)
{
    const auto& index = t.index();
    check(!index.empty() && index.back() == int(t.lines().size()));
    for (int i = 0; i < t.entryCount(); ++i) {
        check(kv::isEntryLine(t.lines()[std::size_t(index[std::size_t(i)])]));
        check(index[std::size_t(i)] < index[std::size_t(i) + 1]);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::TitleFile t = kv::TitleFile::fromBytes({reinterpret_cast<const char*>(data), size});
    checkIndex(t);
    // Bytes without a character (0x98) are written as "?"; after one save the file is stable.
    const std::string saved = t.toBytes();
    const kv::TitleFile back = kv::TitleFile::fromBytes(saved);
    check(back.lines().size() == t.lines().size() && back.index() == t.index());
    check(kv::TitleFile::fromBytes(back.toBytes()).toBytes() == back.toBytes());

    kv::ReportTable table;
    for (int k = 0; k < 4; ++k) {
        table.headingIndex = k;
        table.signatureIndex = k;
        (void)kv::printTextsFor(table, t);
    }
    const int count = t.entryCount();
    if (count > 0) {
        const std::string name = t.name(count - 1);
        const auto text = t.text(count - 1);
        t.remove(count - 1);
        checkIndex(t);
        check(t.entryCount() == count - 1);
        t.insert(count - 1, kv::TitleKind::Signature, name.empty() ? "x" : name, text);
        checkIndex(t);
    }
    t.insert(0, kv::TitleKind::Title, "Новый", {"a", "b"});
    checkIndex(t);
    check(t.name(0) == "Новый");
    return 0;
}
