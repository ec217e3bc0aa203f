/*
 * Keeps target links in a list behind one mutex and calls the targets only after that lock is
 * released, so a target may add or remove links from inside the call without deadlock.
 */
#include "ZEQVideoPipeline.h"

#include <algorithm>

void ZEQVideoOutput::addTarget(const std::shared_ptr<ZEQVideoTarget>& target, int inputIndex)
{
    if (!target)
        return;
    std::lock_guard lock(m_mutex);
    m_links.push_back({target, inputIndex});
}

// Drops each link to the target whatever its input index and keeps the others in order: with A0,
// B0, A1, removing A leaves B0, and A is told of 0, then 1.
void ZEQVideoOutput::removeTarget(const std::shared_ptr<ZEQVideoTarget>& target)
{
    std::vector<Link> removed;
    {
        std::lock_guard lock(m_mutex);
        auto split = std::stable_partition(m_links.begin(), m_links.end(), [&](const Link& link) { return link.target != target; });
        removed.assign(split, m_links.end());
        m_links.erase(split, m_links.end());
    }
    for (const auto& link : removed)
        link.target->inputRemoved(link.inputIndex);
}

void ZEQVideoOutput::removeAllTargets()
{
    std::vector<Link> removed;
    {
        std::lock_guard lock(m_mutex);
        removed.swap(m_links);
    }
    for (const auto& link : removed)
        link.target->inputRemoved(link.inputIndex);
}

std::vector<std::shared_ptr<ZEQVideoTarget>> ZEQVideoOutput::targets() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<ZEQVideoTarget>> result;
    for (const auto& link : m_links)
        result.push_back(link.target);
    return result;
}

void ZEQVideoOutput::deliverFrame(const ZEQVideoFrame& frame) const
{
    std::vector<Link> links;
    {
        std::lock_guard lock(m_mutex);
        links = m_links;
    }
    // Links changed during this loop count from the next frame; the copied pointers keep the
    // targets alive until it ends.
    for (const auto& link : links)
        link.target->receiveVideoFrame(frame, link.inputIndex);
}
