#pragma once

#include "StandInResponse.h"
#include "StandInServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

class QTcpSocket;
class QTimer;

// One client connection of the stand-in server: reads requests (keep-alive, pipelined ones in order),
// hands each to the server for an answer and streams that answer out, bounded by the socket's write
// backlog and by the server's rate limit. Never blocks: a slow client only holds its own connection.
class StandInConnection : public QObject
{
    Q_OBJECT
public:
    StandInConnection(QTcpSocket* socket, StandInServer* server);

private:
    enum class State { ReadingHead, ReadingBody, Responding, Closing };

    void readIncoming();
    void processBuffer();
    bool parseHead(const QByteArray& head);
    void finishRequest();
    void fail(int status, const QByteArray& reason);
    void startResponse(StandInResponse response);
    void pump();
    void responseDone();
    void touch();

    QTcpSocket* m_socket;
    StandInServer* m_server;
    QTimer* m_idleTimer;
    QTimer* m_rateTimer;
    State m_state = State::ReadingHead;
    QByteArray m_in;

    StandInServer::LoggedRequest m_request;
    qint64 m_bodyExpected = 0;
    bool m_keepAlive = true;

    StandInResponse m_response;
    qint64 m_sent = 0;            // body bytes queued so far
    QElapsedTimer m_clock;        // since the body started, for the rate limit
    qint64 m_rateSent = 0;        // bytes counted against the rate since m_clock started
    qint64 m_rateUsed = 0;        // rate in force while m_rateSent was counted
};
