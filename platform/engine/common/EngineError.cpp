// EngineError: a problem's arguments listed in order, for the message that logs and tests read.
#include "common/EngineError.h"

#include <type_traits>
#include <utility>

namespace engine {

namespace {

// Stands for any argument in a trial brace-initialization of a problem.
struct AnyArgument
{
    operator std::string() const;
};

template <typename P, typename = void, typename... Given>
struct TakesArguments : std::false_type
{
};
template <typename P, typename... Given>
struct TakesArguments<P, std::void_t<decltype(P{std::declval<Given>()...})>, Given...> : std::true_type
{
};

// Every argument of a problem is a string; a problem takes no more than four.
template <typename P>
std::vector<std::string> listed(const P &problem)
{
    if constexpr (TakesArguments<P, void, AnyArgument, AnyArgument, AnyArgument, AnyArgument>::value) {
        const auto &[a, b, c, d] = problem;
        return {a, b, c, d};
    } else if constexpr (TakesArguments<P, void, AnyArgument, AnyArgument, AnyArgument>::value) {
        const auto &[a, b, c] = problem;
        return {a, b, c};
    } else if constexpr (TakesArguments<P, void, AnyArgument, AnyArgument>::value) {
        const auto &[a, b] = problem;
        return {a, b};
    } else if constexpr (TakesArguments<P, void, AnyArgument>::value) {
        const auto &[a] = problem;
        return {a};
    } else {
        static_assert(std::is_empty_v<P>, "a problem takes at most four arguments");
        return {};
    }
}

// For logs and developers: the problem's number and its arguments.
std::string described(const Problem &problem)
{
    std::string text = "engine problem " + std::to_string(problem.index());
    const std::vector<std::string> arguments = argumentsOf(problem);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        text += (i == 0 ? ": " : "; ") + arguments[i];
    return text;
}

} // namespace

std::vector<std::string> argumentsOf(const Problem &problem)
{
    return std::visit([](const auto &arguments) { return listed(arguments); }, problem);
}

EngineError::EngineError(int code, Problem problem, const std::string &statement)
    : std::runtime_error(std::holds_alternative<problem::Sqlite>(problem) ? std::get<problem::Sqlite>(problem).message
                                                                          : described(problem))
    , m_code(code)
    , m_problem(std::move(problem))
    , m_statement(statement)
{
}

} // namespace engine
