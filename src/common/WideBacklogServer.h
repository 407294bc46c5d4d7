#pragma once

#include <httplib.h>

#include <sys/socket.h>

// cpp-httplib listens with a backlog of 5: a burst of connections (a player seeking,
// parallel clients) would have its connection attempts dropped and retried by the kernel
// seconds later. Call widenBacklog() after binding, before listen_after_bind().
template <class Server>
class WideBacklogServer : public Server
{
public:
    using Server::Server;

    void widenBacklog() { ::listen(this->svr_sock_, SOMAXCONN); }
};
