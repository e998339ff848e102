#include <link.h>

namespace sentry
{
namespace
{
bool hasKey (const sentry_value_t& object, const char* key)
{
    auto* o = object.getDynamicObject();
    return o != nullptr && o->hasProperty (juce::Identifier (key));
}

void setIfMissing (sentry_value_t& event, const char* key, const sentry_value_t& value)
{
    if (! hasKey (event, key))
        sentry_value_set_by_key (event, key, value);
}

void setTextIfMissing (sentry_value_t& event, const char* key, const std::string& text)
{
    if (! text.empty())
        setIfMissing (event, key, sentry_value_new_string (text.c_str()));
}

/** Copies the scope's entries under the event's own, which win. */
void mergeObject (sentry_value_t& event, const char* key, const sentry_value_t& entries)
{
    auto* source = entries.getDynamicObject();

    if (source == nullptr || source->getProperties().isEmpty())
        return;

    auto target = sentry_value_get_by_key (event, key);

    if (target.getDynamicObject() == nullptr)
    {
        target = sentry_value_new_object();
        sentry_value_set_by_key (event, key, target);
    }

    for (const auto& entry : source->getProperties())
        if (! target.getDynamicObject()->hasProperty (entry.name))
            target.getDynamicObject()->setProperty (entry.name, entry.value);
}

std::string hex (const unsigned char* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;

    for (size_t i = 0; i < size; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }

    return text;
}

/** The build id's first 16 bytes as a GUID, its first three fields byte-swapped
    (the form crash-report services use for ELF debug ids).
*/
std::string debugIdFromBuildId (const std::vector<unsigned char>& buildId)
{
    unsigned char guid[16] = {};
    std::copy_n (buildId.begin(), std::min<size_t> (16, buildId.size()), guid);
    std::reverse (guid, guid + 4);
    std::reverse (guid + 4, guid + 6);
    std::reverse (guid + 6, guid + 8);

    const auto text = hex (guid, 16);
    return text.substr (0, 8) + "-" + text.substr (8, 4) + "-" + text.substr (12, 4) + "-"
           + text.substr (16, 4) + "-" + text.substr (20);
}

std::vector<unsigned char> buildIdOf (const dl_phdr_info& info)
{
    for (int i = 0; i < info.dlpi_phnum; ++i)
    {
        const auto& header = info.dlpi_phdr[i];

        if (header.p_type != PT_NOTE)
            continue;

        auto* note = reinterpret_cast<const unsigned char*> (info.dlpi_addr + header.p_vaddr);
        const auto* end = note + header.p_memsz;

        while (note + sizeof (ElfW (Nhdr)) <= end)
        {
            const auto* nhdr = reinterpret_cast<const ElfW (Nhdr)*> (note);
            const auto* name = note + sizeof (ElfW (Nhdr));
            const auto* desc = name + ((nhdr->n_namesz + 3) & ~3u);

            if (desc + nhdr->n_descsz > end)
                break;

            if (nhdr->n_type == NT_GNU_BUILD_ID && nhdr->n_namesz == 4 && std::memcmp (name, "GNU", 4) == 0)
                return { desc, desc + nhdr->n_descsz };

            note = desc + ((nhdr->n_descsz + 3) & ~3u);
        }
    }

    return {};
}

int addImage (dl_phdr_info* info, size_t, void* context)
{
    auto& images = *static_cast<sentry_value_t*> (context);

    uintptr_t low = UINTPTR_MAX, high = 0;

    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& header = info->dlpi_phdr[i];

        if (header.p_type == PT_LOAD)
        {
            low = std::min<uintptr_t> (low, info->dlpi_addr + header.p_vaddr);
            high = std::max<uintptr_t> (high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
        }
    }

    if (high <= low)
        return 0;

    auto path = juce::String (juce::CharPointer_UTF8 (info->dlpi_name != nullptr ? info->dlpi_name : ""));

    if (path.isEmpty())
        path = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    auto image = sentry_value_new_object();
    sentry_value_set_by_key (image, "type", sentry_value_new_string ("elf"));
    sentry_value_set_by_key (image, "code_file", juce::var (path));
    sentry_value_set_by_key (image, "image_addr", juce::var ("0x" + juce::String::toHexString (static_cast<juce::int64> (low))));
    sentry_value_set_by_key (image, "image_size", juce::var (static_cast<juce::int64> (high - low)));

    const auto buildId = buildIdOf (*info);

    if (! buildId.empty())
    {
        sentry_value_set_by_key (image, "code_id", sentry_value_new_string (hex (buildId.data(), buildId.size()).c_str()));
        sentry_value_set_by_key (image, "debug_id", sentry_value_new_string (debugIdFromBuildId (buildId).c_str()));
    }

    sentry_value_append (images, image);
    return 0;
}
} // namespace

sentry_value_t loadedImages()
{
    auto images = sentry_value_new_list();
    dl_iterate_phdr (addImage, &images);
    return images;
}

void Scope::applyToEvent (sentry_value_t& event) const
{
    setIfMissing (event, "platform", sentry_value_new_string ("native"));
    setTextIfMissing (event, "release", release);
    setTextIfMissing (event, "dist", dist);
    setTextIfMissing (event, "environment", environment);

    if (! sentry_value_is_null (user))
        setIfMissing (event, "user", user);

    setTextIfMissing (event, "transaction", transaction);
    mergeObject (event, "tags", tags);
    mergeObject (event, "extra", extra);
    mergeObject (event, "contexts", contexts);

    if (! sentry_value_is_null (fingerprint))
        setIfMissing (event, "fingerprint", fingerprint);

    if (sentry_value_get_length (breadcrumbs) > 0)
        setIfMissing (event, "breadcrumbs", breadcrumbs);

    setIfMissing (event, "level", sentry_value_new_string ("error"));

    auto sdk = sentry_value_new_object();
    sentry_value_set_by_key (sdk, "name", sentry_value_new_string ("sentry.native"));
    sentry_value_set_by_key (sdk, "version", sentry_value_new_string ("0.1.4"));
    setIfMissing (event, "sdk", sdk);

    if (! hasKey (event, "debug_meta"))
    {
        auto debugMeta = sentry_value_new_object();
        sentry_value_set_by_key (debugMeta, "images", loadedImages());
        sentry_value_set_by_key (event, "debug_meta", debugMeta);
    }
}
} // namespace sentry
