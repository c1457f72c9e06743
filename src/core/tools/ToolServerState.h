#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace quorvel {

// Where one tool server stands, as the interface shows it.
struct ToolServerState {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(int toolCount MEMBER toolCount)
    Q_PROPERTY(QString sentence MEMBER sentence)
    Q_PROPERTY(int exitCode MEMBER exitCode)
    Q_PROPERTY(QString description READ description)
public:
    enum class Kind { off, starting, ready, failed, needsSignIn, stopped };
    Q_ENUM(Kind)

    Kind kind = Kind::off;
    // ready: how many tools it offers.
    int toolCount = 0;
    // failed, needsSignIn: why.
    QString sentence;
    // stopped: how its process ended.
    int exitCode = 0;

    static ToolServerState off() { return {}; }
    static ToolServerState starting() { return {Kind::starting, 0, {}, 0}; }
    static ToolServerState ready(int tools) { return {Kind::ready, tools, {}, 0}; }
    static ToolServerState failed(QString why) { return {Kind::failed, 0, std::move(why), 0}; }
    static ToolServerState needsSignIn(QString why) { return {Kind::needsSignIn, 0, std::move(why), 0}; }
    static ToolServerState stopped(int code) { return {Kind::stopped, 0, {}, code}; }

    // One line: "Ready (3 tools)", the failure's sentence, "Stopped (exit code 1)".
    QString description() const;

    bool operator==(const ToolServerState&) const = default;
};

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::ToolServerState)
