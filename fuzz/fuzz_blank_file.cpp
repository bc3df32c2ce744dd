// The blank file, fed arbitrary bytes: every blank must stay within its 19 columns and 18
// groups with the side byte 0, and what is written must read back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "reports/ReportBlank.h"
#include "text/Cp1251.h"

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const kv::BlankList list = kv::blanksFromBytes({data, size});
    check(list.size() <= int(size / kv::kBlankRecordSize));
    for (int i = 0; i < list.size(); ++i) {
        const kv::ReportBlank& b = list.at(i);
        check(b.columnCount <= kv::kMaxBlankColumns && b.groupCount <= kv::kMaxMergedGroups);
        check(b.side == 0 && b.modified == 0);
        check(kv::text::charCount(b.name) <= kv::kBlankNameChars);
    }
    const std::string bytes = kv::blanksToBytes(list);
    check(bytes.size() % kv::kBlankRecordSize == 0);
    const kv::BlankList back = kv::blanksFromBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    check(back.size() == list.size());
    check(kv::blanksToBytes(back) == bytes);
    return 0;
}
