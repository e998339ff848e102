#include "ConvolverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <utility>

namespace
{
using vx::dsp::Partition_planer_wisdom;
using vx::dsp::plan_partitions;
using vx::test::Console_capture;

double measured (const Partition_planer_wisdom::Durations& table, uint64_t n)
{
    return table.at ({ "v", n });
}

using Cost_by_length = std::map<uint64_t, double>;

/** Three cost tables (milliseconds by length) priced as the planner prices an
    edge: the next partition of d blocks after one of c blocks. */
class Edge_costs
{
public:
    Edge_costs (uint64_t blockSize, Cost_by_length fftCosts, Cost_by_length complexMacCosts, Cost_by_length realMacCosts)
        : b (blockSize)
        , fft (std::move (fftCosts))
        , complexMac (std::move (complexMacCosts))
        , realMac (std::move (realMacCosts))
    {
    }

    /** The tables as measured so far in this process. */
    static Edge_costs measured (uint64_t blockSize)
    {
        auto& wisdom = Partition_planer_wisdom::get_instance();
        return { blockSize, by_length (wisdom.get_fft_durations()), by_length (wisdom.get_complex_mac_durations()), by_length (wisdom.get_real_mac_durations()) };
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

    /** The same tables for the planner to price with; they must outlive the planning. */
    vx::dsp::Partition_costs for_planner() const
    {
        return { [this] (uint64_t n)
                 { return cost (fft, n); },
                 [this] (uint64_t n)
                 { return cost (complexMac, n); },
                 [this] (uint64_t n)
                 { return cost (realMac, n); } };
    }

private:
    static Cost_by_length by_length (const Partition_planer_wisdom::Durations& table)
    {
        Cost_by_length costs;

        for (const auto& [key, duration] : table)
            if (key.first == Partition_planer_wisdom::tag)
                costs[key.second] = duration;

        return costs;
    }

    static double cost (const Cost_by_length& table, uint64_t n)
    {
        if (n > Partition_planer_wisdom::largest_length)
            return Partition_planer_wisdom::priced_out;

        const auto found = table.find (n);

        if (found == table.end())
        {
            ADD_FAILURE() << "no cost for length " << n;
            return Partition_planer_wisdom::priced_out;
        }

        return found->second;
    }

    uint64_t b;
    Cost_by_length fft, complexMac, realMac;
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

/** How far apart rounding alone can put the costs of two equally cheap plans
    (one plan summed in another order, or two plans that tie). Each cost is
    within (n + 3) half epsilons of its exact value: its n edge weights are
    positive and each is off by at most four roundings of itself, and summing
    them adds n - 1 roundings of at most the total; the two lie at most twice
    that apart. */
double rounding_tolerance (double cost, size_t edges)
{
    return 2.0 * (double)(edges + 3) * 0.5 * std::numeric_limits<double>::epsilon() * cost;
}

/** A plan of a response of whole blocks is a cheapest one: its estimate and
    the cost of its own partitions both come to the cheapest cost. */
void expect_cheapest (const Partition_plan& plan, const Edge_costs& costs, double cheapest, size_t cheapestEdges, const std::string& what)
{
    const auto sizes = partitions_after_the_first (plan);
    const auto tolerance = rounding_tolerance (cheapest, std::max (sizes.size(), cheapestEdges));

    EXPECT_NEAR (plan.estimated_duration, cheapest, tolerance) << what;
    EXPECT_NEAR (costs.path (sizes), cheapest, tolerance) << what << ": its partitions, priced by the costs";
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

/** The cheapest of every admissible partitioning of a response of whole blocks. */
struct Exhaustive_search
{
    Exhaustive_search (const Edge_costs& edgeCosts, uint64_t blocks)
        : costs (edgeCosts)
    {
        std::vector<uint64_t> sizes;

        every_partitioning (1, 1, blocks, sizes, [&] (const std::vector<uint64_t>& path)
                            {
            ++partitionings;
            const auto cost = costs.path (path);

            if (cost < cheapest)
                cheapestPaths.clear();

            if (cost <= cheapest)
            {
                cheapest = cost;
                cheapestPaths.push_back (path);
            } });
    }

    /** A plan of the planner for the same blocks and costs is one of the cheapest. */
    void expect_found (const Partition_plan& plan, const std::string& what) const
    {
        expect_cheapest (plan, costs, cheapest, cheapestPaths.front().size(), what + ", " + std::to_string (partitionings) + " partitionings");
    }

    Edge_costs costs;
    double cheapest = std::numeric_limits<double>::max();
    std::vector<std::vector<uint64_t>> cheapestPaths;
    int partitionings = 0;
};

/** The cheapest partitioning of a long response of whole blocks, found without
    the planner's graph: working back from the end, the cheapest cost of the
    rest of the response from every (position, size of the last partition). */
struct Backward_search
{
    Backward_search (const Edge_costs& costs, uint64_t blocks)
    {
        // Partitions of 2^k blocks, k < sizes, all no longer than the response.
        size_t sizes = 1;

        while ((uint64_t{ 1 } << sizes) < blocks)
            ++sizes;

        // An edge's weight depends on the two sizes only.
        std::vector<double> weight (sizes * sizes);

        for (size_t k = 0; k < sizes; ++k)
            for (size_t j = k; j < sizes; ++j)
                weight[k * sizes + j] = costs.partition (uint64_t{ 1 } << k, uint64_t{ 1 } << j);

        // Positions at or past the end cost nothing more; the furthest one
        // reached is below 2 x blocks.
        std::vector<double> rest (2 * blocks * sizes, 0.0);
        std::vector<size_t> next (2 * blocks * sizes, 0);
        const auto state = [sizes] (uint64_t position, size_t k)
        { return position * sizes + k; };

        for (auto p = blocks - 1; p >= 1; --p)
        {
            for (size_t k = 0; k < sizes && (uint64_t{ 1 } << k) <= p; ++k)
            {
                auto best = std::numeric_limits<double>::infinity();

                for (auto j = k; j < sizes && (uint64_t{ 1 } << j) <= p; ++j)
                {
                    const auto cost = weight[k * sizes + j] + rest[state (p + (uint64_t{ 1 } << j), j)];

                    if (cost < best)
                    {
                        best = cost;
                        next[state (p, k)] = j;
                    }
                }

                rest[state (p, k)] = best;
            }
        }

        cheapest = rest[state (1, 0)];

        for (uint64_t p = 1, k = 0; p < blocks; p += partitions.back())
        {
            k = next[state (p, k)];
            partitions.push_back (uint64_t{ 1 } << k);
        }
    }

    double cheapest = 0.0;
    std::vector<uint64_t> partitions; // after the first, in blocks
};

/** Where a partitioning grows: (block it starts at, its new size in blocks). */
std::vector<std::pair<uint64_t, uint64_t>> growth_points (const std::vector<uint64_t>& partitionsAfterTheFirst)
{
    std::vector<std::pair<uint64_t, uint64_t>> points;
    uint64_t position = 1;
    uint64_t previous = 1;

    for (const auto d : partitionsAfterTheFirst)
    {
        if (d > previous)
            points.emplace_back (position, d);

        position += d;
        previous = d;
    }

    return points;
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

            const auto sizes = partitions_after_the_first (plan);
            const auto cost = Edge_costs::measured (b).path (sizes);
            EXPECT_NEAR (plan.estimated_duration, cost, rounding_tolerance (cost, sizes.size())) << b << " x " << blocks;

            std::ostringstream printed;
            printed << "estimated duration = " << plan.estimated_duration << " ms of ";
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

        Exhaustive_search (Edge_costs::measured (b), blocks).expect_found (plan, std::to_string (blocks) + " blocks");
    }
}

TEST (PartitionPlanner, ShortResponsesGetTheCheapestOfEveryAdmissiblePartitioningWhetherItGrowsEarlyLateOrNever)
{
    // The measured tables of a short response nearly always favour one-block
    // partitions, so they cannot show a planner that grows at the wrong point.
    // These fixed ones can: milliseconds for blocks of 64 samples, of which
    // only the ratios matter.
    struct Case
    {
        const char* costs;
        double realMac; // 64 samples
        Cost_by_length complexMac;
        Cost_by_length fft;
        uint64_t firstGrowingBlocks; // the shortest response whose cheapest plan grows; 0: none
        std::vector<std::pair<uint64_t, uint64_t>> growthAt40Blocks;
    };

    const Case cases[] = {
        { "dear transforms",
          0.1,
          { { 128, 2.0 }, { 256, 4.0 }, { 512, 8.0 }, { 1024, 16.0 }, { 2048, 32.0 }, { 4096, 64.0 } },
          { { 256, 32.0 }, { 512, 72.0 }, { 1024, 160.0 }, { 2048, 350.0 }, { 4096, 770.0 } },
          0,
          {} },
        { "transforms that pay only for the longest responses",
          0.1,
          { { 128, 2.0 }, { 256, 4.0 }, { 512, 8.0 }, { 1024, 16.0 }, { 2048, 32.0 }, { 4096, 64.0 } },
          { { 256, 11.0 }, { 512, 25.0 }, { 1024, 56.0 }, { 2048, 120.0 }, { 4096, 270.0 } },
          30,
          { { 2, 2 } } },
        { "products that grow less than their length",
          0.1,
          { { 128, 1.6 }, { 256, 2.6 }, { 512, 4.3 }, { 1024, 7.0 }, { 2048, 11.0 }, { 4096, 18.0 } },
          { { 256, 0.32 }, { 512, 0.72 }, { 1024, 1.6 }, { 2048, 3.5 }, { 4096, 7.7 } },
          8,
          { { 4, 4 } } },
        { "products of nearly fixed cost and cheap transforms",
          0.1,
          { { 128, 2.1 }, { 256, 2.2 }, { 512, 2.4 }, { 1024, 2.8 }, { 2048, 3.6 }, { 4096, 5.2 } },
          { { 256, 0.1 }, { 512, 0.2 }, { 1024, 0.4 }, { 2048, 0.8 }, { 4096, 1.6 } },
          6,
          { { 2, 2 }, { 8, 8 } } },
    };

    const uint64_t b = 64;
    Console_capture quiet;

    for (const auto& c : cases)
    {
        const Edge_costs costs (b, c.fft, c.complexMac, { { b, c.realMac } });
        uint64_t firstGrowing = 0;

        for (uint64_t blocks = 2; blocks <= 40; ++blocks)
        {
            const auto plan = plan_partitions (blocks * b, b, 48000.0, costs.for_planner());
            const Exhaustive_search search (costs, blocks);

            search.expect_found (plan, std::string (c.costs) + ", " + std::to_string (blocks) + " blocks");

            const auto growth = growth_points (search.cheapestPaths.front());

            if (firstGrowing == 0 && ! growth.empty())
                firstGrowing = blocks;

            if (blocks == 40)
                EXPECT_EQ (growth, c.growthAt40Blocks) << c.costs << ": the costs still give the plan they were chosen for";
        }

        EXPECT_EQ (firstGrowing, c.firstGrowingBlocks) << c.costs << ": the costs still give the plans they were chosen for";
    }
}

TEST (PartitionPlanner, LongResponsesGetTheCheapestPartitioningFoundBySearchingBackFromTheEnd)
{
    // Costs that grow as the operations do, each call with a fixed part that
    // larger partitions pay less often: a transform of n samples costs
    // perCall + perSampleAndStage x n log2 n, a product of n bins
    // perCall + perBin x n. Under these, 20 s at 48 kHz is cheapest with
    // partitions longer than 32 blocks, up to the longest transform admitted.
    struct Shape
    {
        double perCall, perUnit;
    };

    struct Case
    {
        const char* costs;
        uint64_t blockSize;
        Shape fft, complexMac;
        double realMac;            // one block
        uint64_t largestPartition; // in the cheapest plan, in blocks
    };

    const Case cases[] = {
        { "calls dearer than their length, blocks of 64", 64, { 1e-3, 1e-8 }, { 2e-3, 1e-8 }, 1e-5, 512 },
        { "calls and lengths both count, blocks of 128", 128, { 1e-3, 5e-8 }, { 1e-3, 5e-8 }, 1e-5, 128 },
        { "products of nearly fixed cost, blocks of 512, up to the longest transform", 512, { 0.0, 2e-8 }, { 1e-3, 5e-8 }, 2.5e-5, 64 },
    };

    const uint64_t responseLength = 20 * 48000;
    Console_capture quiet;

    for (const auto& c : cases)
    {
        const auto b = c.blockSize;
        Cost_by_length fft, complexMac;

        for (auto n = 2 * b; n <= Partition_planer_wisdom::largest_length; n *= 2)
        {
            fft[n] = c.fft.perCall + c.fft.perUnit * (double)n * std::log2 ((double)n);
            complexMac[n] = c.complexMac.perCall + c.complexMac.perUnit * (double)n;
        }

        const Edge_costs costs (b, fft, complexMac, { { b, c.realMac } });
        const auto blocks = responseLength / b;
        const auto plan = plan_partitions (blocks * b, b, 48000.0, costs.for_planner());
        const Backward_search reference (costs, blocks);

        EXPECT_EQ (*std::max_element (reference.partitions.begin(), reference.partitions.end()), c.largestPartition)
            << c.costs << ": the costs still give the plan they were chosen for";
        expect_cheapest (plan, costs, reference.cheapest, reference.partitions.size(), std::string (c.costs) + ", " + std::to_string (blocks) + " blocks");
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
