namespace vx::crash
{
namespace
{
juce::String readDmi (const char* name)
{
    const auto text = juce::File ("/sys/class/dmi/id").getChildFile (name).loadFileAsString().trim();
    return text;
}

juce::String osReleaseValue (const juce::String& key)
{
    for (const auto* path : { "/etc/os-release", "/usr/lib/os-release" })
    {
        juce::StringArray lines;
        juce::File (path).readLines (lines);

        for (const auto& line : lines)
            if (line.startsWith (key + "="))
                return line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
    }

    return {};
}

void set (sentry_value_t& object, const char* key, const juce::var& value)
{
    sentry_value_set_by_key (object, key, value);
}
} // namespace

juce::String getRawOperatingSystemDescription()
{
#if JUCE_LINUX || JUCE_BSD
    const auto prettyName = osReleaseValue ("PRETTY_NAME");

    if (prettyName.isNotEmpty())
        return prettyName;
#endif

    return juce::SystemStats::getOperatingSystemName();
}

sentry_value_t makeOsContext (const juce::String& rawDescription)
{
    auto os = sentry_value_new_object();
    const juce::String macPrefix ("Mac OSX ");

    if (rawDescription.startsWith (macPrefix))
    {
        set (os, "name", "macOS");
        set (os, "version", rawDescription.replace (macPrefix, "", true));
    }
    else
    {
        juce::StringArray pieces;
        pieces.addTokens (rawDescription, " \n\r\t", "");
        pieces.removeEmptyStrings();

        if (pieces.size() > 0)
            set (os, "name", pieces[0]);

        if (pieces.size() >= 2)
        {
            pieces.remove (0);
            set (os, "version", pieces.joinIntoString (" "));
        }
    }

    set (os, "raw_description", rawDescription);
    return os;
}

juce::String getComputerName()
{
    auto name = juce::SystemStats::getComputerName();
    return name.endsWith (".local") ? name.dropLastCharacters (6) : name;
}

juce::String getDeviceModel()
{
    auto model = juce::SystemStats::getDeviceDescription();

#if JUCE_LINUX || JUCE_BSD
    if (model.isEmpty())
        model = readDmi ("product_name");
#endif

    return model;
}

juce::String getDeviceManufacturer()
{
    auto maker = juce::SystemStats::getDeviceManufacturer();

#if JUCE_LINUX || JUCE_BSD
    if (maker.isEmpty())
        maker = readDmi ("sys_vendor");
#endif

    return maker.isNotEmpty() ? maker : juce::String ("Unknown");
}

juce::String getPluginHostDescription()
{
#if JUCE_MODULE_AVAILABLE_juce_audio_processors
    return juce::PluginHostType().getHostDescription();
#else
    return "Unknown";
#endif
}

juce::String getWrapperTypeDescription()
{
#if JUCE_MODULE_AVAILABLE_juce_audio_processors
    return juce::AudioProcessor::getWrapperTypeDescription (juce::PluginHostType::getPluginLoadedAs());
#else
    return "Undefined";
#endif
}

juce::String getPluginHostPath()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
}

sentry_value_t makeDeviceContext()
{
    auto device = sentry_value_new_object();
    set (device, "name", getComputerName());
    set (device, "model", getDeviceModel());
    set (device, "manufacturer", getDeviceManufacturer());

#if JUCE_MODULE_AVAILABLE_juce_gui_basics
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        if (display.isMain)
        {
            set (device, "screen_resolution", juce::String (display.totalArea.getWidth()) + "x" + juce::String (display.totalArea.getHeight()));
            set (device, "screen_dpi", display.dpi);
            break;
        }
    }
#endif

    set (device, "memory_size", static_cast<double> (juce::SystemStats::getMemorySizeInMegabytes()) * 1048576.0);
    return device;
}

sentry_value_t makeSystemInfo()
{
    using S = juce::SystemStats;
    auto info = sentry_value_new_object();

    set (info, "Operating System is 64 bit", S::isOperatingSystem64Bit());
    set (info, "Logon Name", S::getLogonName());
    set (info, "Full User Name", S::getFullUserName());
    set (info, "Computer Name", getComputerName());
    set (info, "User Language", S::getUserLanguage());
    set (info, "User Region", S::getUserRegion());
    set (info, "Display Language", S::getDisplayLanguage());
    set (info, "Device Description", getDeviceModel());
    set (info, "Device Manufacturer", getDeviceManufacturer());

    auto identifiers = sentry_value_new_list();
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    for (const auto& id : S::getDeviceIdentifiers())
        sentry_value_append (identifiers, juce::var (id));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    set (info, "Device Identifiers", identifiers);

    set (info, "Num CPUs", S::getNumCpus());
    set (info, "Num Physical CPUs", S::getNumPhysicalCpus());
    set (info, "CPU Speed in MHz", S::getCpuSpeedInMegahertz());
    set (info, "CPU Vendor", S::getCpuVendor());
    set (info, "CPU Model", S::getCpuModel());

    const std::pair<const char*, bool> features[] = {
        { "CPU has MMX", S::hasMMX() },
        { "CPU has 3DNow", S::has3DNow() },
        { "CPU has FMA3", S::hasFMA3() },
        { "CPU has FMA4", S::hasFMA4() },
        { "CPU has SSE", S::hasSSE() },
        { "CPU has SSE2", S::hasSSE2() },
        { "CPU has SSE3", S::hasSSE3() },
        { "CPU has SSSE3", S::hasSSSE3() },
        { "CPU has SSE41", S::hasSSE41() },
        { "CPU has SSE42", S::hasSSE42() },
        { "CPU has AVX", S::hasAVX() },
        { "CPU has AVX2", S::hasAVX2() },
        { "CPU has AVX512F", S::hasAVX512F() },
        { "CPU has AVX512BW", S::hasAVX512BW() },
        { "CPU has AVX512CD", S::hasAVX512CD() },
        { "CPU has AVX512DQ", S::hasAVX512DQ() },
        { "CPU has AVX512ER", S::hasAVX512ER() },
        { "CPU has AVX512IFMA", S::hasAVX512IFMA() },
        { "CPU has AVX512PF", S::hasAVX512PF() },
        { "CPU has AVX512VBMI", S::hasAVX512VBMI() },
        { "CPU has AVX512VL", S::hasAVX512VL() },
        { "CPU has AVX512VPOPCNTDQ", S::hasAVX512VPOPCNTDQ() },
        { "CPU has Neon", S::hasNeon() },
    };

    for (const auto& [key, present] : features)
        set (info, key, present);

    set (info, "Memory Size in Megabytes", S::getMemorySizeInMegabytes());
    set (info, "Page Size", S::getPageSize());
    set (info, "Running In App Extension Sandbox", S::isRunningInAppExtensionSandbox());
    return info;
}
} // namespace vx::crash
