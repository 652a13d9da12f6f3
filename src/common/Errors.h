#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// Base of every error the non-window code throws. what() is the text a window shows as it is,
// the system's own message where it has one.
class StratavueError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be opened, read or written.
class FileIoError : public StratavueError
{
public:
    FileIoError(const std::string& message, std::string path)
        : StratavueError(message), m_path(std::move(path))
    {
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A file whose content does not have the expected layout: wrong size, short record, failed tally.
class FileFormatError : public StratavueError
{
public:
    explicit FileFormatError(const std::string& message, std::string path = {}, std::size_t offset = 0)
        : StratavueError(message), m_path(std::move(path)), m_offset(offset)
    {
    }
    const std::string& path() const { return m_path; }
    std::size_t offset() const { return m_offset; }

private:
    std::string m_path;
    std::size_t m_offset = 0;
};

// A record field read or written past the end of its record.
class TruncatedRecord : public FileFormatError
{
public:
    TruncatedRecord(std::size_t offset, std::size_t needed, std::size_t available)
        : FileFormatError("Record too short: field at offset " + std::to_string(offset) + " needs " +
                              std::to_string(needed) + " bytes, record holds " + std::to_string(available),
                          {}, offset)
    {
    }
};

// A numerical operation the original platform would have trapped: division by zero, overflow,
// an invalid operation.
class MathError : public StratavueError
{
public:
    using StratavueError::StratavueError;
};

// A complex division by, or inverse of, a value whose squared modulus is at most 1e-12.
class ComplexDivisionByZero : public MathError
{
public:
    ComplexDivisionByZero() : MathError("Division by zero") {}
};
