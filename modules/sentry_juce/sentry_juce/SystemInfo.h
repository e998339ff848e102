#pragma once

namespace vx::crash
{
/** The operating system's own description: on Linux the PRETTY_NAME of
    os-release (e.g. "Debian GNU/Linux 12 (bookworm)"), the framework's
    operating-system name when there is none.
*/
juce::String getRawOperatingSystemDescription();

/** The "os" context for a raw description: "name", "version", "raw_description". */
sentry_value_t makeOsContext (const juce::String& rawDescription);

/** The "device" context: "name", "model", "manufacturer", the main display's
    "screen_resolution" and "screen_dpi" (left out when no display is marked as
    main, or no GUI module is present), "memory_size" in bytes.
*/
sentry_value_t makeDeviceContext();

/** The "systemInfo" record, its 41 keys in their fixed order. */
sentry_value_t makeSystemInfo();

/** The computer's name without a trailing ".local". */
juce::String getComputerName();

/** The hardware model: the framework's device description, on Linux the DMI
    product name when the framework has none.
*/
juce::String getDeviceModel();

/** The hardware maker: DMI's system vendor when readable, else "Unknown". */
juce::String getDeviceManufacturer();

/** "Plugin Host" and "Wrapper Type" as the framework describes them. */
juce::String getPluginHostDescription();
juce::String getWrapperTypeDescription();

/** Full path of the host application's executable (the stand-alone program's own). */
juce::String getPluginHostPath();
} // namespace vx::crash
