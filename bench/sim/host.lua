-- Sends the production host name, as the terminal does, so the simulator routes the request.
wrk.headers["Host"] = os.getenv("SIM_HOST")
