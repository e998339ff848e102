#pragma once

#include "NullProcessor.h"

namespace vantor::test
{
/** A processor that only holds a parameter state with the program's parameter
    IDs, for binding controls to. */
class TestProcessor : public vx::test::NullProcessor
{
public:
    TestProcessor();

    juce::AudioProcessorValueTreeState parameters;
};
} // namespace vantor::test
