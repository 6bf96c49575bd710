/*
 * Builds errors through named factories that feed one private constructor, and turns them back
 * into text for the user. What m_message holds depends on the kind: a user name for otherUser,
 * nothing for the kinds with a fixed sentence, the finished text for the rest.
 */
#include "TarnwickError.h"

// m_what comes from errorDescription(), which reads the kind, port and message, so it has to stay
// declared after those three members.
TarnwickError::TarnwickError(Kind kind, qint64 port, QString message)
    : m_kind(kind)
    , m_port(port)
    , m_message(std::move(message))
    , m_what(errorDescription().toUtf8())
{
}

TarnwickError TarnwickError::protectedPort(qint64 port)
{
    return TarnwickError(Kind::protectedPort, port, QString());
}

TarnwickError TarnwickError::terminateFailed(const QString &message)
{
    return TarnwickError(Kind::terminateFailed, 0, message);
}

TarnwickError TarnwickError::systemProcess()
{
    return TarnwickError(Kind::systemProcess, 0, QString());
}

TarnwickError TarnwickError::otherUser(qint64 port, const QString &user)
{
    return TarnwickError(Kind::otherUser, port, user);
}

TarnwickError TarnwickError::saveFailed(const QString &reason)
{
    return TarnwickError(Kind::saveFailed, 0, reason);
}

TarnwickError TarnwickError::toolFailed(const QString &message)
{
    return TarnwickError(Kind::toolFailed, 0, message);
}

TarnwickError TarnwickError::scanFailed(const QString &message)
{
    return TarnwickError(Kind::scanFailed, 0, message);
}

TarnwickError TarnwickError::containerUnreachable(const QString &detail, const QString &hint)
{
    return TarnwickError(Kind::containerUnreachable, 0,
        QStringLiteral("Published by a container; Tarnwick cannot reach its engine (%1)").arg(detail)
            + (hint.isEmpty() ? QString() : u'\n' + hint));
}

TarnwickError TarnwickError::engineUnreachable(const QString &socket, const QString &reason, int systemError)
{
    TarnwickError error(Kind::engineUnreachable, 0, socket + QStringLiteral(": ") + reason);
    // Set after construction, which is fine for what() because the text is built from the message
    // and not from m_engine.
    error.m_engine = { socket, reason, systemError };
    return error;
}

QString TarnwickError::errorDescription() const
{
    switch (m_kind) {
    case Kind::protectedPort:
        return QStringLiteral("Port :%1 is locked. Unlock it first to stop.").arg(m_port);
    case Kind::otherUser:
        // Both values go in through one arg() call, so a "%1" inside a user name is not
        // substituted. Port 80 with an empty name reads "Port :80 is owned by another user and
        // cannot be stopped."
        return QStringLiteral("Port :%1 is owned by %2 and cannot be stopped.")
            .arg(QString::number(m_port), m_message.isEmpty() ? QStringLiteral("another user") : m_message);
    case Kind::systemProcess:
        return QStringLiteral("System or self process cannot be stopped.");
    case Kind::terminateFailed:
    case Kind::saveFailed:
    case Kind::toolFailed:
    case Kind::scanFailed:
    case Kind::containerUnreachable:
    case Kind::engineUnreachable:
        break;
    }
    return m_message;
}

const char *TarnwickError::what() const noexcept
{
    // Points into this object, so it is valid only while the error lives unchanged.
    return m_what.constData();
}
