#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// The run's notes for the operator (an unreadable controller value, a refused command, a layer
// handed to the crystal). Every writer goes through note(): the line is stamped with the time and
// filed (the message file beside the event log, the window's message strip) by the logs that
// subscribe, at once. A note written while no logs are subscribed waits for the next ones.
class MessageLog
{
public:
    // The logs that stamp and file each note.
    class Filer
    {
    public:
        virtual ~Filer() = default;
        // The note's time as its line begins ("dd.mm.yyyy hh:mm:ss").
        virtual std::string stamp() const = 0;
        virtual void file(const std::string& stampedLine) = 0;
    };

    // How many stamped lines are kept for a window that opens later; the notes as written are
    // kept to twice that.
    static constexpr std::size_t kKept = 1000;

    // The one way in: stamps and files `line` when logs are subscribed.
    void note(std::string line);

    // The latest subscriber files from now on (the notes still waiting first); an unsubscribed one
    // hands back to the one before it.
    void subscribe(Filer& filer);
    void unsubscribe(const Filer& filer);

    // The notes as written, oldest first (bounded), and the newest stamped lines.
    const std::vector<std::string>& lines() const { return m_lines; }
    const std::deque<std::string>& recent() const { return m_recent; }

private:
    void fileWaiting();

    std::vector<std::string> m_lines;
    // How many of m_lines are filed; a filer's own note written while it files waits in line.
    std::size_t m_filed = 0;
    bool m_filing = false;
    std::deque<std::string> m_recent;
    std::vector<Filer*> m_filers;
};
