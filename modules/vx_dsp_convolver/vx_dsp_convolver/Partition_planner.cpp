/*
 * Chooses how to cut an impulse response by finding the cheapest path through a graph of partition
 * sizes. A vertex means that a number of blocks is covered and that the last partition had a
 * certain size; an edge between two such vertices appends one partition and weighs its cost. The
 * shortest path from the first block to the end is then folded into runs of equal size. Costs come
 * from the wisdom singleton or from functions the caller passes in.
 */
#include "Partition_planner.h"

#include "Partition_planer_wisdom.h"

#include <sentry_juce/sentry_juce/Assertions.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace vx::dsp
{
namespace
{
// Out-edges in a set: a second edge between the same two vertices is not added.
using Graph = boost::adjacency_list<boost::setS,
                                    boost::vecS,
                                    boost::directedS,
                                    boost::no_property,
                                    boost::property<boost::edge_weight_t, double>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

// Rounds up: 5 and 8 both give 3, and anything up to 1 gives 0.
int log2_at_least (int n)
{
    int bits = 0;

    while ((1 << bits) < n)
        ++bits;

    return bits;
}

/** Vertices stand for (position, size) in blocks; vertex 0 is the end. They
    are numbered in order of first reference and found through a table indexed
    by position and log2 size: the same vertices as a map would give, quicker. */
class Planning_graph
{
public:
    explicit Planning_graph (int blocks)
        : sizeSlots (log2_at_least (std::max (blocks, 1)) + 2)
        , index ((size_t)(2 * std::max (blocks, 1) + 2) * (size_t)sizeSlots, -1)
    {
        // Takes number 0 for the end, matching the 0 already in sizes; the planner reads that size
        // as the end of the path.
        boost::add_vertex (graph);
    }

    Vertex vertex (int position, int size)
    {
        auto& slot = index[(size_t)position * (size_t)sizeSlots + (size_t)log2_at_least (size)];

        if (slot < 0)
        {
            // vecS numbers vertices consecutively, so appending to sizes in the same step keeps it
            // aligned with the vertex numbers.
            slot = (int)boost::add_vertex (graph);
            sizes.push_back (size);
        }

        return (Vertex)slot;
    }

    void add_edge (Vertex from, Vertex to, double weight) { boost::add_edge (from, to, weight, graph); }

    int size_of (Vertex v) const { return sizes[v]; }

    static constexpr Vertex end_vertex = 0;

    Graph graph;

private:
    int sizeSlots;
    std::vector<int> index;
    std::vector<int> sizes{ 0 };
};

/** The costs one planning needs, each fetched once: the wisdom's lock and
    keyed map stay out of the graph's inner loop. The first request of a length
    still goes to the wisdom, in the same order. */
class Cost_table
{
public:
    using Measurement = std::function<double (uint64_t)>;

    explicit Cost_table (const Measurement& m)
        : measurement (m)
    {
    }

    double operator() (uint64_t n)
    {
        for (const auto& entry : entries)
            if (entry.first == n)
                return entry.second;

        const auto value = measurement (n);
        entries.emplace_back (n, value);
        return value;
    }

private:
    // A reference, so the function object must outlive the table; the tables in plan_partitions
    // are locals that refer to its costs parameter.
    const Measurement& measurement;
    std::vector<std::pair<uint64_t, double>> entries;
};

// Wraps a member function of the singleton as a free function, so that it can be put into
// Partition_costs.
template <double (Partition_planer_wisdom::*measurement) (uint64_t)>
double measured_by_wisdom (uint64_t n)
{
    return (Partition_planer_wisdom::get_instance().*measurement) (n);
}
} // namespace

Partition_plan plan_partitions (uint64_t impulseLength, uint64_t blockSize, double sampleRate)
{
    const Partition_costs measured{ measured_by_wisdom<&Partition_planer_wisdom::fft_duration>,
                                    measured_by_wisdom<&Partition_planer_wisdom::complex_mac_duration>,
                                    measured_by_wisdom<&Partition_planer_wisdom::real_mac_duration> };

    return plan_partitions (impulseLength, blockSize, sampleRate, measured);
}

Partition_plan plan_partitions (uint64_t impulseLength, uint64_t blockSize, double sampleRate, const Partition_costs& costs)
{
    Cost_table RM (costs.real_mac);
    Cost_table CM (costs.complex_mac);
    Cost_table FFT (costs.fft);

    const auto B = blockSize;
    const auto P = static_cast<int> (impulseLength / B);
    Planning_graph planning (P);

    for (int p = 1; p < P; ++p)
    {
        for (int c = 1; c <= p; c *= 2)
        {
            // Sizes are powers of two that never shrink along a path, and d may not exceed the p
            // blocks already covered. Earlier partitions thus fill the time a longer one needs to
            // collect its input.
            for (int d = c; d <= p; d *= 2)
            {
                const auto n = 2 * static_cast<uint64_t> (d) * B;

                // The measurements run in this order, as the console lines show.
                auto newStage = 0.0;

                // Staying at the same size adds no transforms; growing pays for a new stage, with
                // two transforms and one more complex multiplication pass.
                if (d > c)
                {
                    const auto complexMac = CM (n);
                    newStage = complexMac + 2.0 * FFT (n);
                }

                const auto partitionMac = CM (n / static_cast<uint64_t> (c));
                const auto realMac = RM (B);
                const auto weight = 2.0 * c * realMac + partitionMac + newStage;

                // Requested before v so that the very first vertex made here is (1, 1) and gets
                // number 1, which the search starts from.
                const auto u = planning.vertex (p, c);
                const auto v = planning.vertex (p + d, d);
                planning.add_edge (u, v, weight);

                // The last partition may overshoot the response. Several edges can ask for this
                // link; the edge set keeps one.
                if (p + d >= P)
                    planning.add_edge (v, Planning_graph::end_vertex, 0.0);
            }
        }
    }

    // With fewer than two whole blocks the loops added nothing, so a single partition of one block
    // is priced directly.
    if (boost::num_vertices (planning.graph) == 1)
    {
        const auto realMac = RM (B);
        const auto transform = FFT (2 * B);
        const auto complexMac = CM (2 * B);
        const auto weight = 2.0 * realMac + 2.0 * transform + complexMac;
        planning.add_edge (planning.vertex (1, 1), Planning_graph::end_vertex, weight);
    }

    const Vertex start = 1;
    const auto count = boost::num_vertices (planning.graph);
    std::vector<Vertex> predecessors (count);
    std::vector<double> distances (count);

    boost::dijkstra_shortest_paths (planning.graph,
                                    start,
                                    boost::predecessor_map (boost::make_iterator_property_map (predecessors.begin(), boost::get (boost::vertex_index, planning.graph)))
                                        .distance_map (boost::make_iterator_property_map (distances.begin(), boost::get (boost::vertex_index, planning.graph))));

    std::vector<Vertex> path;

    for (auto v = Planning_graph::end_vertex; v != start; v = predecessors[v])
    {
        // Dijkstra leaves an unreached vertex as its own predecessor, which would keep this walk
        // from ending.
        VX_ASSERT (predecessors[v] != v);
        path.push_back (v);
    }

    path.push_back (start);
    std::reverse (path.begin(), path.end());

    Partition_plan plan;

    for (const auto v : path)
    {
        const auto size = planning.size_of (v);

        if (size == 0)
            break;

        // For sizes 1, 1, 2 this yields the runs {2, 1} and {1, 2}.
        if (! plan.runs.empty() && plan.runs.back().size >= size)
            ++plan.runs.back().count;
        else
            plan.runs.push_back ({ 1, size });
    }

    // Evaluated before and after the correction below. With B = 64 and a length of 300, a path
    // over four blocks covers 256, so the first run gets one more partition and the plan covers
    // 320.
    const auto covered = [&]
    {
        uint64_t sum = 0;

        for (const auto& run : plan.runs)
            sum += static_cast<uint64_t> (run.count) * static_cast<uint64_t> (run.size) * B;

        return sum;
    };

    // The response ends inside the block after the last whole one.
    if (covered() < impulseLength)
        ++plan.runs.front().count;

    plan.estimated_duration = distances[Planning_graph::end_vertex];
    plan.length = covered();
    plan.base_block = B;

    const auto blockDuration = static_cast<double> (B) * 1000.0 / sampleRate;
    std::cout << "estimated duration = " << plan.estimated_duration << " ms of " << blockDuration << " ms, "
              << plan.estimated_duration * 100.0 / blockDuration << "%" << std::endl;

    return plan;
}
} // namespace vx::dsp
