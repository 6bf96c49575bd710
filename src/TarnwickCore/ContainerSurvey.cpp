/*
 * Sends every socket its own listing request in parallel, then collects the answers in the order
 * of the sockets, whichever finishes first.
 */
#include "ContainerSurvey.h"

#include "ContainerEngineClient.h"

#include <future>
#include <vector>

ContainerSurvey ContainerSurvey::take(const QList<ContainerEngineSocket> &sockets, std::chrono::milliseconds limit)
{
    using Answer = TarnwickResult<QList<ContainerInfo>>;
    std::vector<std::future<Answer>> answers;
    answers.reserve(size_t(sockets.size()));
    for (const ContainerEngineSocket &socket : sockets) {
        // The async policy is needed: under the default one a request could wait until its get()
        // and the limits would add up.
        answers.push_back(std::async(
            std::launch::async, [socket, limit] { return ContainerEngineClient(socket).listContainers(limit); }));
    }
    ContainerSurvey survey;
    survey.asked = sockets;
    for (std::future<Answer> &answer : answers) {
        const Answer result = answer.get();
        if (result)
            survey.containers += *result;
        else
            survey.failures.append(result.error());
    }
    return survey;
}
