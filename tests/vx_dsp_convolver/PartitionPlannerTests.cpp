#include "ConvolverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <regex>

namespace
{
using vx::dsp::Partition_planer_wisdom;
using vx::dsp::plan_partitions;
using vx::test::Console_capture;

double measured (const Partition_planer_wisdom::Durations& table, uint64_t n)
{
    return table.at ({ "v", n });
}

/** The three cost tables as measured so far, priced as the planner prices an
    edge: the next partition of d blocks after one of c blocks. */
class Measured_costs
{
public:
    explicit Measured_costs (uint64_t blockSize)
        : b (blockSize)
        , fft (Partition_planer_wisdom::get_instance().get_fft_durations())
        , complexMac (Partition_planer_wisdom::get_instance().get_complex_mac_durations())
        , realMac (Partition_planer_wisdom::get_instance().get_real_mac_durations())
    {
    }

    double partition (uint64_t c, uint64_t d) const
    {
        const auto n = 2 * d * b;
        const auto newStage = d > c ? cost (complexMac, n) + 2.0 * cost (fft, n) : 0.0;
        return 2.0 * (double)c * cost (realMac, b) + cost (complexMac, n / c) + newStage;
    }

    /** A path's cost, summed from its start as the search sums it. */
    double path (const std::vector<uint64_t>& sizes) const
    {
        auto total = 0.0;
        uint64_t previous = 1;

        for (const auto d : sizes)
        {
            total = total + partition (previous, d);
            previous = d;
        }

        return total;
    }

private:
    static double cost (const Partition_planer_wisdom::Durations& table, uint64_t n)
    {
        return n > Partition_planer_wisdom::largest_length ? Partition_planer_wisdom::priced_out : measured (table, n);
    }

    uint64_t b;
    Partition_planer_wisdom::Durations fft, complexMac, realMac;
};

/** The partitions after the first one, in blocks, for a plan of a response of
    whole blocks (no partition added for a tail). */
std::vector<uint64_t> partitions_after_the_first (const Partition_plan& plan)
{
    std::vector<uint64_t> sizes;

    for (const auto& run : plan.runs)
        for (int i = 0; i < run.count; ++i)
            sizes.push_back ((uint64_t)run.size);

    sizes.erase (sizes.begin());
    return sizes;
}

/** Every admissible partitioning of blocks [p, end) after a partition of c
    blocks: the next one has d = c, 2c, 4c, ... blocks with d <= p. */
void every_partitioning (uint64_t p, uint64_t c, uint64_t end, std::vector<uint64_t>& sizes, const std::function<void (const std::vector<uint64_t>&)>& visit)
{
    if (p >= end)
    {
        visit (sizes);
        return;
    }

    for (auto d = c; d <= p; d *= 2)
    {
        sizes.push_back (d);
        every_partitioning (p + d, d, end, sizes, visit);
        sizes.pop_back();
    }
}

TEST (PartitionPlanner, AResponseShorterThanTwoBlocksGetsOneRunOfOneOrTwoBlocksPricedAsOneStage)
{
    Console_capture quiet;
    const uint64_t b = 128;

    struct Case
    {
        uint64_t length;
        int count;
    };

    for (const auto c : { Case{ 1, 1 }, Case{ b, 1 }, Case{ b + 1, 2 }, Case{ 2 * b - 1, 2 } })
    {
        const auto plan = plan_partitions (c.length, b, 48000.0);
        ASSERT_EQ (plan.runs.size(), 1u) << c.length;
        EXPECT_EQ (plan.runs[0], (Partition_run{ c.count, 1 })) << c.length;
        EXPECT_EQ (plan.length, (uint64_t)c.count * b);
        EXPECT_EQ (plan.base_block, b);

        auto& wisdom = Partition_planer_wisdom::get_instance();
        const auto expected = 2.0 * measured (wisdom.get_real_mac_durations(), b)
                              + 2.0 * measured (wisdom.get_fft_durations(), 2 * b)
                              + measured (wisdom.get_complex_mac_durations(), 2 * b);
        EXPECT_EQ (plan.estimated_duration, expected);
    }
}

TEST (PartitionPlanner, AnEmptyResponseGetsOneBlock)
{
    Console_capture quiet;
    const auto plan = plan_partitions (0, 64, 48000.0);

    ASSERT_EQ (plan.runs.size(), 1u);
    EXPECT_EQ (plan.runs[0], (Partition_run{ 1, 1 }));
    EXPECT_EQ (plan.length, 64u);
}

TEST (PartitionPlanner, LongResponsesGetGrowingAdmissiblePartitionsThatCoverThem)
{
    Console_capture quiet;

    for (const uint64_t b : { 64u, 256u, 512u })
    {
        for (const uint64_t length : { 37 * b, 37 * b + 1, uint64_t{ 240000 } })
        {
            const auto plan = plan_partitions (length, b, 48000.0);
            ASSERT_FALSE (plan.runs.empty());
            EXPECT_EQ (plan.runs.front().size, 1);

            uint64_t position = 0; // in blocks
            int previousSize = 0;

            for (const auto& run : plan.runs)
            {
                EXPECT_GT (run.size, previousSize) << "sizes grow from run to run";
                EXPECT_TRUE (juce::isPowerOfTwo (run.size));
                EXPECT_LE (2 * (uint64_t)run.size * b, Partition_planer_wisdom::largest_length) << "no priced-out transform";

                if (previousSize > 0)
                    EXPECT_GE (position, (uint64_t)run.size) << "a partition of d blocks starts at block d or later";

                position += (uint64_t)run.count * (uint64_t)run.size;
                previousSize = run.size;
            }

            EXPECT_EQ (plan.length, position * b);
            EXPECT_GE (plan.length, length);
            EXPECT_GT (plan.estimated_duration, 0.0);
        }
    }
}

TEST (PartitionPlanner, TheEstimatePrintedIsTheChosenPlansCostByTheMeasuredTables)
{
    for (const uint64_t b : { 64u, 256u, 512u })
    {
        for (const uint64_t blocks : { 37u, 900u })
        {
            Console_capture console;
            // Whole blocks: the runs are the path, no partition added for a tail.
            const auto plan = plan_partitions (blocks * b, b, 48000.0);

            const auto cost = Measured_costs (b).path (partitions_after_the_first (plan));
            EXPECT_EQ (plan.estimated_duration, cost) << b << " x " << blocks;

            std::ostringstream printed;
            printed << "estimated duration = " << cost << " ms of ";
            EXPECT_NE (console.output().find (printed.str()), std::string::npos) << console.output();
        }
    }
}

TEST (PartitionPlanner, ShortResponsesGetTheCheapestOfEveryAdmissiblePartitioning)
{
    const uint64_t b = 64;

    for (const uint64_t blocks : { 2u, 3u, 7u, 16u, 29u, 40u })
    {
        Console_capture quiet;
        const auto plan = plan_partitions (blocks * b, b, 48000.0);
        const Measured_costs costs (b);

        auto cheapest = std::numeric_limits<double>::max();
        std::vector<std::vector<uint64_t>> cheapestPaths;
        std::vector<uint64_t> sizes;
        int paths = 0;

        every_partitioning (1, 1, blocks, sizes, [&] (const std::vector<uint64_t>& path)
                            {
            ++paths;
            const auto cost = costs.path (path);

            if (cost < cheapest)
                cheapestPaths.clear();

            if (cost <= cheapest)
            {
                cheapest = cost;
                cheapestPaths.push_back (path);
            } });

        EXPECT_EQ (plan.estimated_duration, cheapest) << blocks << " blocks, " << paths << " partitionings";
        EXPECT_NE (std::find (cheapestPaths.begin(), cheapestPaths.end(), partitions_after_the_first (plan)), cheapestPaths.end())
            << blocks << " blocks: the plan is one of the cheapest partitionings";
    }
}

TEST (PartitionPlanner, AddsOneBlockToTheFirstRunOnlyWhenTheResponseEndsInsideTheLastBlock)
{
    Console_capture quiet;
    const uint64_t b = 256;
    const auto exact = plan_partitions (50 * b, b, 48000.0);
    const auto longer = plan_partitions (50 * b + 1, b, 48000.0);

    EXPECT_GE (exact.length, 50 * b);

    auto expected = exact.runs;

    if (exact.length < 50 * b + 1)
        ++expected.front().count;

    EXPECT_EQ (longer.runs, expected) << "the same graph, the same cheapest path";
}

TEST (PartitionPlanner, ASecondPlanningForTheSameBlockSizeMeasuresNothing)
{
    auto& wisdom = Partition_planer_wisdom::get_instance();

    {
        Console_capture quiet;
        plan_partitions (48000, 256, 48000.0);
    }

    const auto ffts = wisdom.get_fft_durations();
    const auto complexMacs = wisdom.get_complex_mac_durations();
    const auto realMacs = wisdom.get_real_mac_durations();

    Console_capture second;
    plan_partitions (48000, 256, 48000.0);

    EXPECT_EQ (second.output().find ("planing size "), std::string::npos);
    EXPECT_EQ (wisdom.get_fft_durations(), ffts);
    EXPECT_EQ (wisdom.get_complex_mac_durations(), complexMacs);
    EXPECT_EQ (wisdom.get_real_mac_durations(), realMacs);
}

TEST (PartitionPlanner, PricesTransformsFrom131072SamplesOutWithoutMeasuringThem)
{
    Console_capture console;
    auto& wisdom = Partition_planer_wisdom::get_instance();
    const auto before = wisdom.get_fft_durations();

    EXPECT_EQ (wisdom.fft_duration (131072), 1000000.0);
    EXPECT_EQ (wisdom.complex_mac_duration (131072), 1000000.0);
    EXPECT_EQ (wisdom.get_fft_durations(), before);
    EXPECT_EQ (console.output(), "");
}

TEST (PartitionPlanner, PrintsTheEstimateAgainstTheBlockDuration)
{
    Console_capture console;
    const auto plan = plan_partitions (10 * 480, 480 / 2 * 2, 48000.0);

    std::ostringstream expected;
    expected << "estimated duration = " << plan.estimated_duration << " ms of " << 10.0 << " ms, "
             << plan.estimated_duration * 100.0 / 10.0 << "%\n";

    const auto output = console.output();
    ASSERT_GE (output.size(), expected.str().size());
    EXPECT_EQ (output.substr (output.size() - expected.str().size()), expected.str());
}
} // namespace
