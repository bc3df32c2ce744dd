/*
 * Works out each archive kind's descriptor file in the configured work folder, loads all four
 * tables and the event table, and writes one table or the event table back, telling the operator
 * the reason when a write fails.
 */
#include "archives/DescriptorFiles.h"

namespace kv {

std::string DescriptorFiles::file(ArchiveKind k) const
{
    return config_.filePath(descriptorFileName(k, config_.suffix()));
}

void DescriptorFiles::read()
{
    // Each load clears its table first, so a missing file leaves that kind with no archive
    // described.
    for (int k = 0; k < 4; ++k)
        store_.tables[std::size_t(k)].load(file(static_cast<ArchiveKind>(k)));
    store_.events.load(eventNamesFile());
}

bool DescriptorFiles::save(ArchiveKind k)
{
    std::string error;
    if (store_.table(k).save(file(k), &error))
        return true;
    op_.message(MessageKind::Error, "Не удалось записать файл " + file(k) + ": " + error);
    return false;
}

bool DescriptorFiles::saveEvents()
{
    std::string error;
    if (store_.events.save(eventNamesFile(), &error))
        return true;
    op_.message(MessageKind::Error, "Не удалось записать файл " + eventNamesFile() + ": " + error);
    return false;
}

} // namespace kv
