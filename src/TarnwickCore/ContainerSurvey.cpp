#include "ContainerSurvey.h"

#include "ContainerEngineClient.h"

#include <future>
#include <vector>

ContainerSurvey ContainerSurvey::take(const QList<ContainerEngineSocket> &sockets, std::chrono::milliseconds limit)
{
    using Answer = std::variant<QList<ContainerInfo>, ContainerEngineFailure>;
    std::vector<std::future<Answer>> answers;
    answers.reserve(size_t(sockets.size()));
    for (const ContainerEngineSocket &socket : sockets) {
        answers.push_back(std::async(
            std::launch::async, [socket, limit] { return ContainerEngineClient(socket).listContainers(limit); }));
    }
    ContainerSurvey survey;
    survey.asked = sockets;
    for (std::future<Answer> &answer : answers) {
        Answer result = answer.get();
        if (auto *containers = std::get_if<QList<ContainerInfo>>(&result))
            survey.containers += *containers;
        else
            survey.failures.append(std::get<ContainerEngineFailure>(result));
    }
    return survey;
}
