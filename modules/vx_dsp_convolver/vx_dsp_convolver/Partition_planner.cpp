#include "Partition_planner.h"

#include "Partition_planer_wisdom.h"

#include <sentry_juce/sentry_juce/Assertions.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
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

/** Vertices stand for (position, size) in blocks; vertex 0 is the end. */
class Planning_graph
{
public:
    Planning_graph() { boost::add_vertex (graph); }

    Vertex vertex (int position, int size)
    {
        const auto key = std::make_pair (position, size);

        if (const auto found = vertices.find (key); found != vertices.end())
            return found->second;

        const auto created = boost::add_vertex (graph);
        vertices.emplace (key, created);
        pairs.resize (created + 1);
        pairs[created] = key;
        return created;
    }

    void add_edge (Vertex from, Vertex to, double weight) { boost::add_edge (from, to, weight, graph); }

    static constexpr Vertex end_vertex = 0;

    Graph graph;
    std::map<std::pair<int, int>, Vertex> vertices;
    std::vector<std::pair<int, int>> pairs{ { 0, 0 } };
};
} // namespace

Partition_plan plan_partitions (uint64_t impulseLength, uint64_t blockSize, double sampleRate)
{
    auto& wisdom = Partition_planer_wisdom::get_instance();
    const auto RM = [&] (uint64_t n)
    { return wisdom.real_mac_duration (n); };
    const auto CM = [&] (uint64_t n)
    { return wisdom.complex_mac_duration (n); };
    const auto FFT = [&] (uint64_t n)
    { return wisdom.fft_duration (n); };

    const auto B = blockSize;
    const auto P = static_cast<int> (impulseLength / B);
    Planning_graph planning;

    for (int p = 1; p < P; ++p)
    {
        for (int c = 1; c <= p; c *= 2)
        {
            for (int d = c; d <= p; d *= 2)
            {
                const auto n = 2 * static_cast<uint64_t> (d) * B;

                // The measurements run in this order, as the console lines show.
                auto newStage = 0.0;

                if (d > c)
                {
                    const auto complexMac = CM (n);
                    newStage = complexMac + 2.0 * FFT (n);
                }

                const auto partitionMac = CM (n / static_cast<uint64_t> (c));
                const auto realMac = RM (B);
                const auto weight = 2.0 * c * realMac + partitionMac + newStage;

                const auto u = planning.vertex (p, c);
                const auto v = planning.vertex (p + d, d);
                planning.add_edge (u, v, weight);

                if (p + d >= P)
                    planning.add_edge (v, Planning_graph::end_vertex, 0.0);
            }
        }
    }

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
        VX_ASSERT (predecessors[v] != v);
        path.push_back (v);
    }

    path.push_back (start);
    std::reverse (path.begin(), path.end());

    Partition_plan plan;

    for (const auto v : path)
    {
        const auto size = planning.pairs[v].second;

        if (size == 0)
            break;

        if (! plan.runs.empty() && plan.runs.back().size >= size)
            ++plan.runs.back().count;
        else
            plan.runs.push_back ({ 1, size });
    }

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
